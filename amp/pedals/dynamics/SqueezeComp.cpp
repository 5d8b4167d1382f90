#include "amp/pedals/dynamics/SqueezeComp.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>
#include <iterator>

namespace amp
{

const float SqueezeCompCircuit::kCal = dbToGain (1.8f);

template <> void SqueezeComp::reset()
{
    envelope = 0.0f;
    reductionGain.reset (0.0f);
    outputLp.reset();
}

template <> void SqueezeComp::update()
{
    thresholdDb = -14.0f - 3.2f * sens;
    makeupGain = dbToGain (0.906f * 3.2f * sens - 2.7f);
    outputGain = dbToGain ((output - 5.0f) * 3.6f) * kCal;
}

template <> void SqueezeComp::prepare (double rate)
{
    sampleRate = rate;
    attackCoef = smoothingCoef (0.003, rate);
    releaseCoef = smoothingCoef (0.150, rate);
    designSection (outputLp, Biquad::LowPass, rate, 8000.0, -3.0, 0.0);
    update();
    reset();
}

// The detector's level above the threshold, in dB. The logarithm is the
// clippers' single-precision one, so that a run of levels vectorises.
inline float SqueezeCompCircuit::overThreshold (float env) const noexcept
{
    return 6.0205999f * clipmath::log2 (env + 1e-9f) - thresholdDb;
}

// The envelope's next value for an input sample.
inline float SqueezeCompCircuit::follow (float x) noexcept
{
    const float a = std::fabs (x);
    const float c = a > envelope ? attackCoef : releaseCoef;
    envelope = c * envelope + (1.0f - c) * a;
    return envelope;
}

// The output for an input sample and its level over the threshold.
inline float SqueezeCompCircuit::reduce (float x, float over) noexcept
{
    float reduction = 0.0f;
    if (over >= 3.0f)
        reduction = over * 0.875f;
    else if (over > -3.0f)
        reduction = (over + 3.0f) * (over + 3.0f) / 12.0f * 0.875f;

    const float y = x * reductionGain (-reduction) * makeupGain;
    return runSection (outputLp, y) * outputGain;
}

template <> float SqueezeComp::process (float x) { return reduce (x, overThreshold (follow (x))); }

// In runs (see inRuns): the envelope, then the levels' logarithms side by
// side, then the gain and the filter, with the operations of process().
template <> inline void SqueezeComp::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float over[pedalRunLength];
        for (int i = 0; i < m; ++i)
            over[i] = follow (s[i]);
        for (int i = 0; i < m; ++i)
            over[i] = overThreshold (over[i]);
        for (int i = 0; i < m; ++i)
            s[i] = reduce (s[i], over[i]);
    });
}

template class PedalOf<SqueezeCompCircuit, Blocks::inRuns>;

} // namespace amp
