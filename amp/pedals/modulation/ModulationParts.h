#pragma once

// What the modulation pedals share: the LFO's phase and triangle, the
// interpolated delay line, and the first-order all-pass.

#include "amp/FastMath.h"
#include "amp/pedals/DelayLine.h"

#include <cmath>
#include <cstdint>

namespace amp
{

// The phase one step on, in [0, 1).
inline double advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
    return phase;
}

// Triangle LFO 0..1..0 over one period of the phase.
inline double triangleOf (double phase) noexcept { return phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase; }

inline double advanceTriangle (double& phase, double increment) noexcept
{
    return triangleOf (advancePhase (phase, increment));
}

inline float allPassCoefficient (double freq, double rate) noexcept
{
    return (float) fastmath::allPassOfAngle (M_PI * freq / rate);
}

inline float allPass (float u, float& state, float a) noexcept
{
    const float y = a * u + state;
    state = u - a * y;
    return y;
}

// Room for at least 20 ms of modulated delay.
inline void sizeModulationLine (DelayLine& line, double rate)
{
    line.sizeAbove ((int) (rate * 20.0 / 1000.0) + 3);
}

} // namespace amp
