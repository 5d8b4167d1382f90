#pragma once

#include "amp/FastMath.h"
#include "amp/Valve.h"

#include <algorithm>
#include <cmath>

namespace amp
{

// The two kinds of gain stage of the high-gain heads. A triode stage runs on
// the triode curve; a cold-clipper stage on a tanh curve that clips its
// negative half earlier and softer, as a starved, cold-biased triode does.
namespace highgain
{
inline float coldClip (float v)
{
    if (v > 6.0f)
        return 0.9999877f;
    const float w = std::max (-6.0f, v);
    return w >= 0.0f ? fastmath::tanh (w) : 0.42f * fastmath::tanh (2.4f * w);
}

inline float triode (BiasShift& stage, float drive)
{
    return stage.process (drive, 0.080000006f, -0.5f);
}

inline float shaper (BiasShift& stage, float drive)
{
    return stage.process (drive, 0.020000001f, -0.19999999f, coldClip);
}
} // namespace highgain

} // namespace amp
