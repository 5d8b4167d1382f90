#include "amp/pedals/modulation/SwirlVibe.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/modulation/ModulationParts.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void SwirlVibe::reset()
{
    lamp = 0.0f;
    counter = 0;
    std::fill (std::begin (stages), std::end (stages), 0.0f);
}

template <> void SwirlVibe::update()
{
    increment = 0.5 * std::pow (24.0, (double) speed / 10.0) / sampleRate;
    lfo.setStep (2.0 * M_PI * increment);
    depthAmount = 0.25f + 0.75f * intensity / 10.0f;
    volumeGain = 1.5f * dbToGain ((volume - 5.0f) * 2.4f);
    vibrato = mode >= 5.0f;
}

template <> void SwirlVibe::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lampRiseStep = smoothingStep (0.012, sampleRate);
    lampFallStep = smoothingStep (0.070, sampleRate);
    update();
    reset();
}

namespace
{
    // The photocell's four stages for a lamp level: the photoresistor reads
    // 8 kohm lit and 120 kohm dark, 8000 * 15^u, and its conductance is
    // 2^(-u log2 15) / 8000, with lamp^1.5 as lamp sqrt(lamp): the values of
    // two power functions and a division, for one power of two (inline, with
    // no call, so that the tunings of a run go side by side) and a root.
    // Each stage's corner 1 / (2 pi R C) is then the conductance times a
    // constant of its capacitor, held below 0.45 x rate by a compare.
    void tuneVibeStages (float lamp, double sampleRate, float* coefficients) noexcept
    {
        static constexpr double cornerPerSiemens[4] { 1.0 / (2.0 * M_PI * 15e-9), 1.0 / (2.0 * M_PI * 220e-9),
                                                      1.0 / (2.0 * M_PI * 470e-12), 1.0 / (2.0 * M_PI * 4.7e-9) };
        const double l = lamp;
        const double conductance = fastmath::exp2InLoop (-3.9068905956085187 * (1.0 - l * std::sqrt (l))) * (1.0 / 8000.0);
        const double highest = 0.45 * sampleRate;
        for (int s = 0; s < 4; ++s)
        {
            const double f = conductance * cornerPerSiemens[s];
            coefficients[s] = allPassCoefficient (f < highest ? f : highest, sampleRate);
        }
    }
}

inline bool SwirlVibeCircuit::advanceLamp() noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
    const float sine = (float) lfo.next (2.0 * M_PI * phase);
    const float target = depthAmount * (0.5f * sine + 0.5f) + (1.0f - depthAmount);
    lamp += (target - lamp) * (target > lamp ? lampRiseStep : lampFallStep);
    if (++counter <= 7)
        return false;
    counter = 0;
    return true;
}

template <> float SwirlVibe::process (float x)
{
    if (advanceLamp())
        tuneVibeStages (lamp, sampleRate, coefficients);

    float y = x;
    for (int s = 0; s < 4; ++s)
        y = allPass (y, stages[s], coefficients[s]);
    const float v = vibrato ? y : (x + y) * 0.5f;
    return fastmath::tanh (0.8f * v * volumeGain) / 0.8f;
}

// In runs (see inRuns): the lamp over the run first, then the stages' tunings
// it calls for (independent of each other, so they overlap), then the
// all-pass chain and the saturation, each over the whole run, with the
// operations of process(). The runs play on a copy of the pedal, whose fields
// stay in registers (see "Blocks on a copy" in Pedal.h).
template <> inline void SwirlVibe::runBlock (float* samples, int n)
{
    SwirlVibe p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        RunTunings<float> tunings;
        tunings.find (m, [&p] (int, float& level) {
            if (! p.advanceLamp())
                return false;
            level = p.lamp;
            return true;
        });

        float tuned[RunTunings<float>::most][4];
        for (int t = 0; t < tunings.count; ++t)
            tuneVibeStages (tunings.at[t], p.sampleRate, tuned[t]);

        float v[pedalRunLength];
        const float* c = p.coefficients;
        for (int i = 0, next = 0; i < m; ++i)
        {
            if (i == tunings.index[next])
                c = tuned[next++];
            float y = s[i];
            for (int st = 0; st < 4; ++st)
                y = allPass (y, p.stages[st], c[st]);
            v[i] = p.vibrato ? y : (s[i] + y) * 0.5f;
        }
        if (tunings.count > 0)
            std::copy (tuned[tunings.count - 1], tuned[tunings.count - 1] + 4, p.coefficients);

        for (int i = 0; i < m; ++i)
            s[i] = fastmath::tanhInLoop (0.8f * v[i] * p.volumeGain) / 0.8f;
    });
    *this = p;
}

template class PedalOf<SwirlVibeCircuit, Blocks::inRuns>;

} // namespace amp
