/*
 * Compresses by deriving a wanted reduction in dB from a peak detector, smoothing it, and
 * multiplying the signal by the matching gain. Detection comes after the input gain, so the input
 * knob drives the compression as well as the level. update() turns the knobs and ratio into
 * coefficients and needs sampleRate, so prepare() stores that first.
 */
#include "amp/pedals/dynamics/FetComp.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void FetComp::reset()
{
    detector = 0.0f;
    reductionDb = 0.0f;
    reductionGain.reset (0.0f);
    releaseMemory = 0.0f;
    outputPower = 0.0f;
    inputHp.reset();
    outputHp.reset();
}

template <> void FetComp::update()
{
    static constexpr float ratios[] { 4, 8, 12, 20, 20 };
    static constexpr float knees[] { 10, 7, 5, 3, 10 };
    static constexpr float calDb[] { 0.7f, 1.8f, 2.1f, 2.4f, 5.1f };

    const bool all = ratio > 3;
    // Knob 0 gives 0.8 ms and knob 10 gives 0.02 ms, before the "ALL" factor; the release likewise
    // runs from 1.1 s down to 50 ms.
    const double attackSeconds = 0.0008 * std::pow (0.025, (double) attack / 10.0) * (all ? 1.6 : 1.0);
    const double releaseSeconds = 1.1 * std::pow (1.0 / 22.0, (double) release / 10.0);
    attackCoef = smoothingCoef (attackSeconds, sampleRate);
    fastReleaseCoef = smoothingCoef (releaseSeconds, sampleRate);
    slowReleaseCoef = smoothingCoef (2.5 * releaseSeconds, sampleRate);
    detectorReleaseCoef = smoothingCoef (0.0005, sampleRate);
    meterCoef = smoothingCoef (0.05, sampleRate);

    const int i = std::clamp ((int) ratio, 0, 4);
    slope = 1.0f - 1.0f / ratios[i];
    kneeDb = knees[i];
    reductionScale = all ? 1.3f : 1.0f;
    colour = all ? 0.1f : 0.035f;
    inputGain = dbToGain ((input - 5.0f) * 4.0f + 6.0f);
    outputGain = dbToGain ((output - 5.0f) * 4.0f + calDb[i]);
}

template <> void FetComp::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 10.0, rate);
    outputHp.design (OnePole::HighPass, 8.0, rate);
    update();
    reset();
}

template <> float FetComp::process (float x)
{
    const float v = inputHp.process (x) * inputGain;

    const float a = std::fabs (v);
    detector = a > detector ? a : detectorReleaseCoef * detector + (1.0f - detectorReleaseCoef) * a;
    // The offset puts the threshold at -14 dB, and the tiny addend keeps the logarithm finite on
    // silence.
    const float level = levelToDb (detector + 1e-9f) + 14.0f;

    // The quadratic meets the straight line at the knee's upper edge: at 4:1 with a 10 dB knee,
    // both give 3.75 dB at level 5.
    const float halfKnee = kneeDb / 2.0f;
    float target = 0.0f;
    if (level >= halfKnee)
        target = slope * level;
    else if (level > -halfKnee)
        target = slope * (level + halfKnee) * (level + halfKnee) / (2.0f * kneeDb);
    target *= reductionScale;

    if (target > reductionDb)
    {
        reductionDb = attackCoef * reductionDb + (1.0f - attackCoef) * target;
    }
    else
    {
        // Long, heavy compression slows the release, as the circuit's
        // program-dependent recovery does.
        releaseMemory += (std::fmin (reductionDb, 20.0f) / 20.0f - releaseMemory) * 0.00002f;
        // The slow release applies in full once the memory reaches two thirds.
        const float w = std::clamp (1.5f * releaseMemory, 0.0f, 1.0f);
        const float rel = fastReleaseCoef + (slowReleaseCoef - fastReleaseCoef) * w;
        reductionDb = rel * reductionDb + (1.0f - rel) * target;
    }

    float y = v * reductionGain (-reductionDb);
    y = y + 2.0f * (std::fmin (reductionDb, 20.0f) * colour / 20.0f) * y * y;
    // The high-pass takes out the offset that the squared term adds, and dividing by 0.7 keeps
    // small signals at unity ahead of the output gain.
    const float out = fastmath::tanh (0.7f * outputHp.process (y)) / 0.7f * outputGain;
    outputPower = meterCoef * outputPower + (1.0f - meterCoef) * out * out;
    return out;
}

template class PedalOf<FetCompCircuit, Blocks::eachSample>;

} // namespace amp
