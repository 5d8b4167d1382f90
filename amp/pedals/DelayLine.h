#pragma once

#include "amp/FastMath.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace amp
{

// The smallest power of two above n.
inline int powerOfTwoAbove (int n)
{
    int length = 1;
    while (length <= n)
        length <<= 1;
    return length;
}

// A pedal's delay line: a power of two long, so that a position wraps by a
// mask, and empty until the pedal is prepared. sizeAbove() allocates; the
// rest never does.
struct DelayLine
{
    std::vector<float> buffer;
    std::int32_t length = 1;
    std::int32_t writeIndex = 0;

    // Longer than `samples`, silent, writing at its start.
    void sizeAbove (int samples)
    {
        length = powerOfTwoAbove (samples);
        buffer.assign ((size_t) length, 0.0f);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    bool empty() const noexcept { return buffer.empty(); }
    std::int32_t mask() const noexcept { return length - 1; }

    void write (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask();
    }

    // The sample d samples back from `after`, the position after the newest
    // sample (linear interpolation), with d (positive) kept inside the line.
    float readBack (std::int32_t after, float delaySamples) const noexcept
    {
        const int m = mask();
        const float d = fastmath::greaterInLoop (fastmath::lesserInLoop (delaySamples, (float) (length - 3)), 1.0f);
        const int i = (int) d;
        const float f = d - (float) i;
        const float a = buffer[(size_t) ((after - i) & m)];
        const float b = buffer[(size_t) ((after - i - 1) & m)];
        return a + f * (b - a);
    }

    float writeAndRead (float x, float delaySamples) noexcept
    {
        write (x);
        return readBack (writeIndex, delaySamples);
    }
};

} // namespace amp
