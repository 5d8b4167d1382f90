#include "amp/pedals/modulation/AquaChorus.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/modulation/ModulationParts.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void AquaChorus::reset()
{
    line.clear();
    outputLp.reset();
}

template <> void AquaChorus::update()
{
    increment = 0.3 * std::pow (20.0, (double) rate / 10.0) / sampleRate;
    baseDelayMs = 4.0f;
    modulationMs = 0.2f + 3.2f * depth / 10.0f;
}

template <> void AquaChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizeModulationLine (line, sampleRate);
    outputLp.design (Biquad::LowPass, sampleRate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

float AquaChorusCircuit::delaySamples (double triangle) const noexcept
{
    const float lfo = (float) triangle - 0.5f;
    return (baseDelayMs + modulationMs * lfo) * (float) sampleRate / 1000.0f;
}

template <> float AquaChorus::process (float x)
{
    if (line.empty())
        return x;
    const float d = delaySamples (advanceTriangle (phase, increment));
    const float wet = outputLp.process (line.writeAndRead (x, d));
    return (wet + x) * 0.72f;
}

// In runs (see inRuns): the chorus writes its dry input, so a run writes its
// samples first and then reads each one's delayed copy, which no later
// sample of the run has overwritten while the longest delay and the run fit
// in the line together. The sweep's phase steps sample by sample, its delays
// go several at once, and the reads overlap the output filter's recurrence;
// the operations are those of process().
template <> inline void AquaChorus::runBlock (float* samples, int n)
{
    if (line.empty())
        return;
    const float longest = (baseDelayMs + 0.5f * std::fabs (modulationMs)) * (float) sampleRate / 1000.0f;
    if (! (longest + (float) pedalRunLength + 4.0f < (float) line.length))
        return processEach (*this, samples, n);
    const std::int32_t mask = line.mask();
    inRuns (samples, n, [this, mask] (float* s, int m) {
        double triangles[pedalRunLength];
        for (int i = 0; i < m; ++i)
            triangles[i] = triangleOf (advancePhase (phase, increment));
        float delays[pedalRunLength];
        for (int i = 0; i < m; ++i)
            delays[i] = delaySamples (triangles[i]);
        const std::int32_t first = line.writeIndex;
        for (int i = 0; i < m; ++i)
            line.buffer[(size_t) ((first + i) & mask)] = s[i];
        line.writeIndex = (first + m) & mask;
        for (int i = 0; i < m; ++i)
        {
            const float wet = outputLp.process (line.readBack ((first + i + 1) & mask, delays[i]));
            s[i] = (wet + s[i]) * 0.72f;
        }
    });
}

template class PedalOf<AquaChorusCircuit, Blocks::inRuns>;

} // namespace amp
