#include "amp/pedals/filter/ChromeFilter.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/filter/StateVariable.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void ChromeFilter::reset()
{
    ic1 = ic2 = 0.0f;
    envelope = 0.0f;
    counter = 0;
    setControl (0.0f);
}

template <> void ChromeFilter::update()
{
    sensitivity = 4.0f * std::pow (10.0f, (gain - 5.0f) / 10.0f);
    q = 0.8f + 9.0f * std::pow (peak / 10.0f, 1.5f);
    topHz = range >= 5.0f ? 4500.0f : 1500.0f;
    bottomHz = range >= 5.0f ? 300.0f : 150.0f;
    sweepOctaves = std::log2 ((double) topHz / (double) bottomHz);
    downSweep = drive < 5.0f;
    response = mode < 3.3f ? 0 : mode < 6.7f ? 1 : 2;
}

template <> void ChromeFilter::prepare (double rate)
{
    sampleRate = rate;
    envelopeAttackStep = smoothingStep (0.004, rate);
    envelopeReleaseStep = smoothingStep (0.090, rate);
    update();
    reset();
}

inline ChromeFilterCircuit::Design ChromeFilterCircuit::designFor (float e) const noexcept
{
    const float c = downSweep ? 1.0f - e : e;
    // (top / bottom)^c as 2^(c log2 (top / bottom)), whose logarithm update()
    // takes: a power of two inline, with no call, instead of a power function.
    const double freq = (double) bottomHz * fastmath::exp2InLoop ((double) c * sweepOctaves);
    const float damping = 1.0f / q;
    const auto d = svfCoefficients (freq, (double) damping, sampleRate);
    return { d.a1, d.a2, d.a3, damping };
}

inline void ChromeFilterCircuit::apply (const Design& d) noexcept
{
    a1 = d.a1;
    a2 = d.a2;
    a3 = d.a3;
    k = d.k;
}

void ChromeFilterCircuit::setControl (float e) noexcept { apply (designFor (e)); }

inline bool ChromeFilterCircuit::followEnvelope (float x) noexcept
{
    const float a = std::fabs (x) * sensitivity;
    envelope += (a - envelope) * (a > envelope ? envelopeAttackStep : envelopeReleaseStep);
    if (++counter <= 7)
        return false;
    counter = 0;
    return true;
}

inline float ChromeFilterCircuit::control() const noexcept
{
    return envelope < 1.0f ? envelope : 1.0f; // as fmin, without the call
}

inline float ChromeFilterCircuit::respond (float x) noexcept
{
    const auto s = svfStep (x, ic1, ic2, a1, a2, a3);
    if (response == 0)
        return 1.4f * s.lp;
    if (response == 1)
        return 8.0f * k * s.bp;
    return 1.4f * (x - k * s.bp - s.lp);
}

template <> float ChromeFilter::process (float x)
{
    if (followEnvelope (x))
        setControl (control());
    return fastmath::tanh (0.9f * respond (x)) / 0.9f;
}

// In runs (see inRuns) on a copy of the pedal (see "Blocks on a copy" in Pedal.h): the
// envelope over the run, then the designs it calls for (independent of each
// other, so they run side by side), then the filter and the clipper, each
// over the whole run, with the operations of process().
template <> inline void ChromeFilter::runBlock (float* samples, int n)
{
    ChromeFilter p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        RunTunings<float> tunings;
        tunings.find (m, [&p, s] (int i, float& control) {
            if (! p.followEnvelope (s[i]))
                return false;
            control = p.control();
            return true;
        });

        Design tuned[RunTunings<float>::most];
        for (int t = 0; t < tunings.count; ++t)
            tuned[t] = p.designFor (tunings.at[t]);

        float w[pedalRunLength];
        for (int i = 0, next = 0; i < m; ++i)
        {
            if (i == tunings.index[next])
                p.apply (tuned[next++]);
            w[i] = p.respond (s[i]);
        }
        for (int i = 0; i < m; ++i)
            s[i] = fastmath::tanhInLoop (0.9f * w[i]) / 0.9f;
    });
    *this = p;
}

template class PedalOf<ChromeFilterCircuit, Blocks::inRuns>;

} // namespace amp
