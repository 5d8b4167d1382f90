#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// tanh, log2 and powers for the per-sample paths of the amps and pedals. The
// maths library's tanhf goes through expm1f and checks every special case,
// which makes it the dearest call in a soft clipper. This one takes the power
// of two apart from a short polynomial in double precision, with no branch,
// so the result stays within one unit of the last place of the exact value
// (the sound cannot tell them apart) at about half the latency. The library's
// expf and log2f alone are about as fast as a polynomial of this accuracy;
// what the inline forms save is the call, and with it the chance for the
// compiler to overlap the calls of a straight loop. powf with a fractional
// exponent is dearer: pow() here is a logarithm and a power of two in double.
namespace amp::fastmath
{

namespace detail
{
    // 2^w - 1 and 2^w for w in [-1022, 1023], without the cancellation of the
    // difference near zero; relative error below 1e-8.
    struct Exp2Parts
    {
        double scale;  // 2^n for the integer n nearest w
        double minus1; // 2^(w - n) - 1
    };

    inline Exp2Parts exp2Parts (double w) noexcept
    {
        w = std::clamp (w, -1022.0, 1023.0);
        constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
        const double n = (w + shifter) - shifter;
        const double f = w - n; // in [-0.5, 0.5]
        // The Taylor series of e^(f ln 2) - 1 to the seventh power, in
        // Estrin's order so that its products run side by side.
        const double f2 = f * f, f4 = f2 * f2;
        const double a = 0.6931471805599453 + f * 0.2402265069591007;
        const double b = 0.05550410866482158 + f * 0.009618129107628477;
        const double c = 0.0013333558146428443 + f * 1.5403530393381608e-4;
        const double d = 1.5252733804059841e-5;
        const double minus1 = f * ((a + f2 * b) + f4 * (c + f2 * d));
        const auto bits = (std::uint64_t) ((std::int64_t) n + 1023) << 52;
        double scale;
        std::memcpy (&scale, &bits, sizeof scale);
        return { scale, minus1 };
    }

    // e^z - 1, exact near zero.
    inline double expm1 (double z) noexcept
    {
        const auto p = exp2Parts (z * 1.4426950408889634);
        return p.scale * p.minus1 + (p.scale - 1.0);
    }

    // exp2Parts() for the loops of a run, w within +-1000: the same values,
    // with no clamp (a compare and select of floating-point values keeps the
    // loop from vectorising) and no conversion to an integer type. The
    // integer nearest w goes into the exponent's bits by way of the
    // shifter's mantissa.
    inline Exp2Parts exp2PartsInLoop (double w) noexcept
    {
        constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
        const double shifted = w + shifter;
        const double n = shifted - shifter;
        const double f = w - n;
        const double f2 = f * f, f4 = f2 * f2;
        const double a = 0.6931471805599453 + f * 0.2402265069591007;
        const double b = 0.05550410866482158 + f * 0.009618129107628477;
        const double c = 0.0013333558146428443 + f * 1.5403530393381608e-4;
        const double minus1 = f * ((a + f2 * b) + f4 * (c + f2 * 1.5252733804059841e-5));
        std::uint64_t shiftedBits, shifterBits;
        std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
        std::memcpy (&shifterBits, &shifter, sizeof shifterBits);
        const std::uint64_t scaleBits = (shiftedBits - shifterBits + 1023u) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return { scale, minus1 };
    }
} // namespace detail

// log2 of a positive normal float in double precision: the exponent apart,
// and the logarithm of the mantissa (taken into [sqrt 1/2, sqrt 2)) from the
// series of atanh to the eleventh power; error below 1e-10. Zero, negative,
// subnormal, infinite and NaN arguments go to the library.
inline double log2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    if (! (bits - 0x00800000u < 0x7f000000u))   // not a positive normal finite float
        return std::log2 ((double) x);
    int e = (int) (bits >> 23) - 127;
    std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    if (mantissaBits > 0x3fb504f3u)   // above sqrt 2: halve it
    {
        mantissaBits -= 0x00800000u;
        ++e;
    }
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);
    const double s = ((double) m - 1.0) / ((double) m + 1.0);
    const double s2 = s * s, s4 = s2 * s2;
    const double series = (1.0 + s2 * (1.0 / 3.0)) + s4 * ((0.2 + s2 * (1.0 / 7.0)) + s4 * (1.0 / 9.0 + s2 * (1.0 / 11.0)));
    return (double) e + s * series * 2.8853900817779268; // 2 / ln 2
}

// 2^w in double precision for w within about +-1000; relative error below 1e-8.
inline double exp2 (double w) noexcept
{
    const auto p = detail::exp2Parts (w);
    return p.scale + p.scale * p.minus1;
}

// exp2() for the loops of a run, w within +-1000: the same values, with no
// clamp and no conversion to an integer type, so that the tunings of a
// swept filter over a run go side by side in vector registers.
inline double exp2InLoop (double w) noexcept
{
    const auto p = detail::exp2PartsInLoop (w);
    return p.scale + p.scale * p.minus1;
}

// x^y for a positive finite x and a moderate y (the powers of the clippers
// and curves), within a unit of the last place; anything else goes to the
// library.
inline float pow (float x, float y) noexcept
{
    if (! (x > 0.0f && x < 3.0e38f && std::abs (y) < 64.0f))
        return std::pow (x, y);
    return (float) exp2 ((double) y * log2 (x));
}

// x^y for the clippers' per-sample loops: x a positive normal float or +inf
// (which gives +inf), y within 0 to 7; zero gives about 2^(-127 y), which
// rounds to 0 for the exponents above 1 that take it. The same logarithm and
// power of two in double as pow() above, but with no branch and no call, so
// that a loop over a run of samples runs several at once in vector
// registers. Within a unit of the last place of the exact value, like pow().
inline float powInLoop (float x, float y) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // The exponent apart, the mantissa taken into [sqrt 1/2, sqrt 2).
    const auto high = (std::uint32_t) ((bits & 0x007fffffu) > 0x003504f3u);
    const double e = (double) ((std::int32_t) (bits >> 23) - 127 + (std::int32_t) high);
    const std::uint32_t mantissaBits = ((bits & 0x007fffffu) | 0x3f800000u) - (high << 23);
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);
    const double s = ((double) m - 1.0) / ((double) m + 1.0);
    const double s2 = s * s, s4 = s2 * s2;
    const double series = (1.0 + s2 * (1.0 / 3.0)) + s4 * ((0.2 + s2 * (1.0 / 7.0)) + s4 * (1.0 / 9.0 + s2 * (1.0 / 11.0)));
    // Within +-7 * 128, the range of the loop form of the power of two.
    const double w = (double) y * (e + s * series * 2.8853900817779268);
    const auto p = detail::exp2PartsInLoop (w);
    const float power = (float) (p.scale + p.scale * p.minus1);
    // +inf stays itself, chosen in integer operations so that the loop still
    // vectorises.
    std::uint32_t powerBits;
    std::memcpy (&powerBits, &power, sizeof powerBits);
    const std::uint32_t infinite = 0u - (std::uint32_t) (bits >= 0x7f800000u);
    powerBits = (powerBits & ~infinite) | (bits & infinite);
    float result;
    std::memcpy (&result, &powerBits, sizeof result);
    return result;
}

// tan (x) for 0 <= x < pi/2, in double precision: the angles of the filters
// that the pedals retune while they play (every eighth sample), where the
// library's tan is a call of a few dozen cycles each. Above pi/4 the tangent
// is the cotangent of the complement, so the sine and cosine series run on
// [0, pi/4] only, where their terms to the fifteenth and sixteenth power
// leave a relative error near 1e-16: the coefficients rounded to float come
// out as the library's do, but for a rare last bit. No branch and no call,
// so the four stages of a vibe are designed side by side.
namespace detail
{
    struct TangentParts
    {
        double numerator, denominator; // tan x = numerator / denominator
    };

    inline TangentParts tangentParts (double x) noexcept
    {
        const bool upper = x > 0.7853981633974483;
        const double p = upper ? 1.5707963267948966 - x : x;
        const double p2 = p * p;
        const double sine = p * (1.0 + p2 * (-1.0 / 6.0 + p2 * (1.0 / 120.0 + p2 * (-1.0 / 5040.0 + p2 * (1.0 / 362880.0
                            + p2 * (-1.0 / 39916800.0 + p2 * (1.0 / 6227020800.0 + p2 * (-1.0 / 1307674368000.0))))))));
        const double cosine = 1.0 + p2 * (-0.5 + p2 * (1.0 / 24.0 + p2 * (-1.0 / 720.0 + p2 * (1.0 / 40320.0
                              + p2 * (-1.0 / 3628800.0 + p2 * (1.0 / 479001600.0 + p2 * (-1.0 / 87178291200.0
                              + p2 * (1.0 / 20922789888000.0))))))));
        return { upper ? cosine : sine, upper ? sine : cosine };
    }
} // namespace detail

inline double tan (double x) noexcept
{
    const auto t = detail::tangentParts (x);
    return t.numerator / t.denominator;
}

// (tan x - 1) / (tan x + 1) for 0 <= x < pi/2: the coefficient of a
// first-order all-pass whose corner sits at the angle x = pi f / rate, from
// the same series in one division instead of two.
inline double allPassOfAngle (double x) noexcept
{
    const auto t = detail::tangentParts (x);
    return (t.numerator - t.denominator) / (t.numerator + t.denominator);
}

inline float tanh (float x) noexcept
{
    // Beyond 9.1 tanh is 1 to float precision. The test also lets NaN
    // through untouched: a float-to-integer conversion of NaN further down
    // would be undefined, and a compiler may then fold NaN into a number.
    const float a = std::abs (x);
    if (! (a < 9.1f))
        return a >= 9.1f ? std::copysign (1.0f, x) : x;
    const double e = detail::expm1 (2.0 * (double) a);
    return std::copysign ((float) (e / (e + 2.0)), x);
}

// The lesser and the greater of two non-negative floats (+inf and NaN above
// every number) in integer arithmetic on their bits, which order as the
// values do. There is no compare for the compiler to split a loop on: given one, it
// takes the path where the result is a known constant apart, and the loop no
// longer vectorises.
inline float lesserInLoop (float a, float b) noexcept
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof ia);
    std::memcpy (&ib, &b, sizeof ib);
    const auto over = (std::int32_t) ((std::uint32_t) ia - (std::uint32_t) ib);
    const auto lesser = (std::int32_t) ((std::uint32_t) ib + (std::uint32_t) (over & (over >> 31)));
    float out;
    std::memcpy (&out, &lesser, sizeof out);
    return out;
}

inline float greaterInLoop (float a, float b) noexcept
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof ia);
    std::memcpy (&ib, &b, sizeof ib);
    const auto over = (std::int32_t) ((std::uint32_t) ia - (std::uint32_t) ib);
    const auto greater = (std::int32_t) ((std::uint32_t) ia - (std::uint32_t) (over & (over >> 31)));
    float out;
    std::memcpy (&out, &greater, sizeof out);
    return out;
}

// c ? a : b in integer operations on the values' bits: a select of floats
// that the compiler would otherwise take as a branch, which keeps a loop
// from vectorising.
inline float chooseInLoop (bool c, float a, float b) noexcept
{
    std::uint32_t ia, ib;
    std::memcpy (&ia, &a, sizeof ia);
    std::memcpy (&ib, &b, sizeof ib);
    const std::uint32_t mask = 0u - (std::uint32_t) c;
    const std::uint32_t bits = (ia & mask) | (ib & ~mask);
    float out;
    std::memcpy (&out, &bits, sizeof out);
    return out;
}

// 2^x in float for the loops of a run, x within +-1000: the power of two of
// exp2() in double, rounded once; within a unit of the last place of the
// exact value, with no branch and no call.
inline float exp2InLoop (float x) noexcept
{
    const auto p = detail::exp2PartsInLoop ((double) x);
    return (float) (p.scale + p.scale * p.minus1);
}

// tanh() above for the per-sample loops of a run: the same value for every
// argument, bit for bit (NaN passes through, beyond 9.1 the quotient rounds
// to 1 as tanh() returns it), with no branch and no conversion to an integer
// type, so that a run of saturated samples goes through several at once in
// vector registers.
inline float tanhInLoop (float x) noexcept
{
    // |x| held to 9.1 (NaN too), where the quotient has reached 1.
    const float a = lesserInLoop (std::abs (x), 9.1f);
    const auto p = detail::exp2PartsInLoop ((2.0 * (double) a) * 1.4426950408889634);
    const double e = p.scale * p.minus1 + (p.scale - 1.0);
    const float t = std::copysign ((float) (e / (e + 2.0)), x);
    std::uint32_t bits, tBits;
    std::memcpy (&bits, &x, sizeof bits);
    std::memcpy (&tBits, &t, sizeof tBits);
    const std::uint32_t notANumber = 0u - (std::uint32_t) (x != x);
    tBits = (tBits & ~notANumber) | (bits & notANumber);
    float result;
    std::memcpy (&result, &tBits, sizeof result);
    return result;
}

} // namespace amp::fastmath
