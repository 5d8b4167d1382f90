#pragma once

// What the modulation pedals share: the LFO's phase and triangle, the
// interpolated delay line, and the first-order all-pass.

#include "amp/FastMath.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace amp
{

inline int powerOfTwoAbove (int n)
{
    int length = 1;
    while (length <= n)
        length <<= 1;
    return length;
}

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

// The sample d samples back from `after`, the position after the newest
// sample (linear interpolation), with d (positive) kept inside the line.
inline float readBack (const std::vector<float>& buffer, std::int32_t after, float delaySamples) noexcept
{
    const int length = (int) buffer.size();
    const int mask = length - 1;
    const float d = fastmath::greaterInLoop (fastmath::lesserInLoop (delaySamples, (float) (length - 3)), 1.0f);
    const int i = (int) d;
    const float f = d - (float) i;
    const float a = buffer[(size_t) ((after - i) & mask)];
    const float b = buffer[(size_t) ((after - i - 1) & mask)];
    return a + f * (b - a);
}

inline float writeAndRead (std::vector<float>& buffer, std::int32_t& writeIndex, float x, float delaySamples) noexcept
{
    const int mask = (int) buffer.size() - 1;
    buffer[(size_t) writeIndex] = x;
    writeIndex = (writeIndex + 1) & mask;
    return readBack (buffer, writeIndex, delaySamples);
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
inline void sizeModulationLine (std::vector<float>& buffer, std::int32_t& length, double rate)
{
    length = powerOfTwoAbove ((int) (rate * 20.0 / 1000.0) + 3);
    buffer.assign ((size_t) length, 0.0f);
}

} // namespace amp
