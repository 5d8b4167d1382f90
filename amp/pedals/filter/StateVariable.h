#pragma once

// The trapezoidal state-variable filter that the wah and the envelope
// filter sweep.

#include "amp/FastMath.h"

namespace amp
{

// Trapezoidal state-variable filter coefficients, single precision
// between the products. The corner is held below 0.45 x rate by a
// compare, not the library's fmin, which is a call.
struct SvfDesign
{
    float a1, a2, a3;
};

inline SvfDesign svfCoefficients (double freq, double damping, double rate) noexcept
{
    const double highest = 0.45 * rate;
    const double g = fastmath::tan (M_PI * (freq < highest ? freq : highest) / rate);
    const float a1 = (float) (1.0 / (1.0 + g * (g + damping)));
    const float a2 = (float) ((double) a1 * g);
    return { a1, a2, (float) ((double) a2 * g) };
}

struct SvfOut
{
    float bp, lp;
};

inline SvfOut svfStep (float u, float& ic1, float& ic2, float a1, float a2, float a3) noexcept
{
    const float d = u - ic2;
    const float bp = a1 * ic1 + a2 * d;
    const float lp = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * bp - ic1;
    ic2 = 2.0f * lp - ic2;
    return { bp, lp };
}

} // namespace amp
