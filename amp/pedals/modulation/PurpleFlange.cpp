#include "amp/pedals/modulation/PurpleFlange.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/modulation/ModulationParts.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void PurpleFlange::reset()
{
    line.clear();
    outputLp.reset();
    feedbackState = 0.0f;
}

template <> void PurpleFlange::update()
{
    increment = 0.05 * std::pow (100.0, (double) rate / 10.0) / sampleRate;
    centreDelayMs = (float) (7.0 * std::pow (0.4 / 7.0, (double) manual / 10.0));
    sweep = depth / 10.0f;
    feedback = 0.85f * res / 10.0f;
}

template <> void PurpleFlange::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizeModulationLine (line, sampleRate);
    // The delay in samples is a product in float of at least this bound.
    const float shortest = shortestFlangeMs * (float) sampleRate / 1000.0f;
    runLength = std::clamp ((int) shortest - 1, 0, pedalRunLength);
    outputLp.design (Biquad::LowPass, sampleRate, 7000.0, -3.0, 0.0);
    update();
    reset();
}

// An exponential sweep, up to an octave each way at full depth: 4^m, taken
// as 2^(2m), whose exponential is cheaper than the power function. Never
// shorter than shortestFlangeMs.
inline __attribute__ ((always_inline)) float PurpleFlangeCircuit::sweptDelaySamples (double triangle) const noexcept
{
    const float m = ((float) triangle - 0.5f) * sweep;
    const float delayMs = fastmath::greaterInLoop (centreDelayMs * fastmath::exp2InLoop (2.0f * m), shortestFlangeMs);
    return delayMs * (float) sampleRate / 1000.0f;
}

template <> float PurpleFlange::process (float x)
{
    if (line.empty())
        return x;
    const float d = sweptDelaySamples (advanceTriangle (phase, increment));
    const float delayed = line.writeAndRead (x + feedback * feedbackState, d);
    const float y = outputLp.process (delayed);
    feedbackState = fastmath::tanhInLoop (y);
    return (x + y) * 0.62f;
}

// In runs no longer than the shortest delay (less two samples: the read
// starts at the sample just written and interpolates towards the one before):
// no read of a run then meets a write of the same run, so the sweep, the
// reads, the filter, the saturation and the writes each go over the whole
// run, with the operations of process().
template <> inline void PurpleFlange::runBlock (float* samples, int n)
{
    if (line.empty())
        return;
    if (runLength < 1)
        return processEach (*this, samples, n);
    for (int start = 0; start < n; start += runLength)
    {
        float* const s = samples + start;
        const int m = std::min (runLength, n - start);
        double triangles[pedalRunLength];
        for (int i = 0; i < m; ++i)
            triangles[i] = triangleOf (advancePhase (phase, increment));
        float delays[pedalRunLength], y[pedalRunLength];
        for (int i = 0; i < m; ++i)
            delays[i] = sweptDelaySamples (triangles[i]);
        for (int i = 0; i < m; ++i)
            y[i] = outputLp.process (line.readBack ((line.writeIndex + i + 1) & line.mask(), delays[i]));
        float saturated[pedalRunLength];
        for (int i = 0; i < m; ++i)
            saturated[i] = fastmath::tanhInLoop (y[i]);
        for (int i = 0; i < m; ++i)
        {
            line.write (s[i] + feedback * feedbackState);
            feedbackState = saturated[i];
            s[i] = (s[i] + y[i]) * 0.62f;
        }
    }
}

template class PedalOf<PurpleFlangeCircuit, Blocks::inRuns>;

} // namespace amp
