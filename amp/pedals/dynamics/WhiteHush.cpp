/*
 * Quietens low-level passages by multiplying the input by a smoothed gain, which depends on how
 * far the peak envelope sits below the threshold.
 */
#include "amp/pedals/dynamics/WhiteHush.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void WhiteHush::reset()
{
    envelope = 0.0f;
    gain = 1.0f;
}

template <> void WhiteHush::update()
{
    linearThreshold = dbToGain (6.0f * threshold - 80.0f);
    openingStep = smoothingStep (0.0007, sampleRate);
    // Runs from 20 ms at knob 0 to 1.2 s at knob 10.
    closingStep = smoothingStep (0.02 * std::pow (60.0, (double) decay / 10.0), sampleRate);
}

template <> void WhiteHush::prepare (double rate)
{
    sampleRate = rate;
    envelopeReleaseStep = smoothingStep (0.010, rate);
    update();
    reset();
}

template <> float WhiteHush::process (float x)
{
    const float a = std::fabs (x);
    envelope = a > envelope ? a : envelope + (a - envelope) * envelopeReleaseStep;
    const float r = envelope / linearThreshold;
    // The cube triples the drop in dB: an envelope at half the threshold aims for a gain of 0.125.
    // The floor is -80 dB.
    const float target = r >= 1.0f ? 1.0f : std::fmax (r * r * r, 0.0001f);
    gain += (target - gain) * (target > gain ? openingStep : closingStep);
    return gain * x;
}

template class PedalOf<WhiteHushCircuit, Blocks::eachSample>;

} // namespace amp
