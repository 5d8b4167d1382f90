#include "amp/pedals/filter/BlackWah.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/filter/StateVariable.h"

#include <algorithm>
#include <iterator>

namespace amp
{

const float BlackWahCircuit::kCal = dbToGain (4.5f);

template <> void BlackWah::reset()
{
    ic1 = ic2 = 0.0f;
    inputHp.reset();
    outputLp.reset();
    envelope = 0.0f;
    counter = 0;
    position = targetPosition;
}

template <> void BlackWah::update()
{
    targetPosition = std::clamp (pedal / 10.0f, 0.0f, 1.0f);
    autoDepth = std::clamp (autoAmount / 10.0f, 0.0f, 1.0f);
}

template <> void BlackWah::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 40.0, rate);
    outputLp.design (OnePole::LowPass, 9000.0, rate);
    envelopeAttackStep = smoothingStep (0.004, rate);
    envelopeReleaseStep = smoothingStep (0.120, rate);
    positionStep = smoothingStep (0.012, rate);
    update();
    reset();
    position = targetPosition;
    setPosition (position);
}

void BlackWahCircuit::setPosition (double p) noexcept
{
    const double freq = 420.0 * std::pow (2200.0 / 420.0, p);
    const double q = 7.0 - 3.5 * p;
    const auto d = svfCoefficients (freq, 1.0 / q, sampleRate);
    a1 = d.a1;
    a2 = d.a2;
    a3 = d.a3;
    bandPassGain = (float) ((2.2 + 1.6 * p) / q);
    designedPosition = p;
}

// The wah up to its clipper: the input high-pass, the envelope and the glide
// of the position, the retuning, the state-variable filter and its mix.
inline float BlackWahCircuit::filtered (float x) noexcept
{
    const float h = inputHp.process (x);
    float t = targetPosition;
    if (autoDepth > 0.0f)
    {
        const float e = std::fabs (h);
        envelope += (e - envelope) * (e > envelope ? envelopeAttackStep : envelopeReleaseStep);
        t = std::fmin (targetPosition + autoDepth * std::fmin (14.0f * envelope, 1.0f), 1.0f);
    }
    position += (t - position) * positionStep;

    // A resting pedal settles on one position: its coefficients stay.
    if (++counter > 7)
    {
        counter = 0;
        if ((double) position != designedPosition)
            setPosition (position);
    }
    const auto out = svfStep (h, ic1, ic2, a1, a2, a3);
    return bandPassGain * out.bp + 0.28f * out.lp;
}

template <> float BlackWah::process (float x)
{
    return outputLp.process (fastmath::tanh (0.8f * filtered (x)) / 0.8f) * kCal;
}

// In runs (see inRuns) on a copy of the pedal (see "Blocks on a copy" in Pedal.h): the
// filters over the run, then the clipper, whose samples are independent of
// each other and run side by side in vector registers, then the output
// low-pass, with the operations of process().
template <> inline void BlackWah::runBlock (float* samples, int n)
{
    BlackWah p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        float w[pedalRunLength];
        for (int i = 0; i < m; ++i)
            w[i] = p.filtered (s[i]);
        for (int i = 0; i < m; ++i)
            w[i] = fastmath::tanhInLoop (0.8f * w[i]) / 0.8f;
        for (int i = 0; i < m; ++i)
            s[i] = p.outputLp.process (w[i]) * kCal;
    });
    *this = p;
}

template class PedalOf<BlackWahCircuit, Blocks::inRuns>;

} // namespace amp
