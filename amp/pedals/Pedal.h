#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/FastMath.h"
#include "amp/pedals/BlockLevels.h"
#include "amp/pedals/Section.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace amp
{

// One effect of the pedal board. Every slot of a board holds one instance of
// each pedal type, so choosing a pedal never constructs anything: prepare()
// sizes and designs (it may allocate), reset() clears the signal state and
// keeps the coefficients, update() turns the public knob fields (0 to 10) into
// coefficients once per chunk, process() runs one oversampled sample and
// processBlock() runs a slot's samples in place, the same as process() on
// each in turn but with one call per block instead of one per sample.
class Pedal
{
public:
    virtual ~Pedal() = default;
    virtual void prepare (double sampleRate) = 0;
    virtual void reset() = 0;
    virtual void update() = 0;
    virtual float process (float x) GRIVO_NONBLOCKING = 0;
    virtual void processBlock (float* samples, int n) GRIVO_NONBLOCKING = 0;

protected:
    // A pedal is copied as a whole (see "Blocks on a copy" below); the
    // interface itself holds nothing to copy.
    Pedal() = default;
    Pedal (const Pedal&) = default;
    Pedal& operator= (const Pedal&) = default;
};

// processBlock() of a pedal type: the qualified call binds process() at
// compile time, so the type's own file inlines it into the loop.
template <typename P>
inline void processEach (P& pedal, float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = pedal.P::process (samples[i]);
}

// Blocks on a copy: a pedal whose state is a handful of plain fields (no
// buffer, so that the copy allocates nothing) may run its block on a copy of
// itself on the stack and store it back after. Run on the pedal itself, each
// sample written might have overwritten one of the pedal's fields as far as
// the compiler can tell, so every sample stored the filters' states and
// loaded them again on the path of their recurrences; the copy's fields stay
// in registers. The arithmetic, and so the output, is that of process().

// processBlock() of a pedal whose clippers call the power function: the block
// goes through in short runs, each stage over the whole run before the next.
// A clipper's calls are then independent of each other and overlap, instead
// of each one holding up the filters of its sample; the arithmetic, and so
// the output, is the same as one sample at a time.
constexpr int pedalRunLength = 64;

template <typename Run>
inline void inRuns (float* samples, int n, Run&& run) noexcept
{
    for (int start = 0; start < n; start += pedalRunLength)
        run (samples + start, std::min (pedalRunLength, n - start));
}

// The samples of a run on which a swept filter retunes (every eighth, as the
// pedal counts them), with the control value for each: found over the run
// first, so that the designs for them go side by side, and then taken up in
// order by the filter's loop. index[count] is the run's length.
template <typename Value>
struct RunTunings
{
    static constexpr int most = pedalRunLength / 8 + 1;
    Value at[most];
    int index[most + 1];
    int count = 0;

    // retunes (i, value) moves the control on by sample i and says whether
    // that sample retunes, with the control's value for it.
    template <typename Retunes>
    void find (int m, Retunes&& retunes) noexcept
    {
        count = 0;
        for (int i = 0; i < m; ++i)
            if (retunes (i, at[count]))
                index[count++] = i;
        index[count] = m;
    }
};

// First-order low-pass or high-pass, bilinear design, in doubles. Most pedals
// run a handful of these inline: they are cheaper than a biquad and their
// corner is placed by the circuit's RC values.
struct OnePole
{
    enum Kind : std::int32_t { LowPass = 0, HighPass = 1 };

    std::int32_t kind = LowPass;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double x1 = 0.0, y1 = 0.0;

    // The corner is kept below 0.45 x rate, where the tangent still maps a
    // circuit's corner sensibly onto the oversampled rate.
    void design (int newKind, double cutoff, double sampleRate) noexcept
    {
        kind = newKind;
        const double t = std::tan (M_PI * std::fmin (cutoff, 0.45 * sampleRate) / sampleRate);
        a1 = (t - 1.0) / (t + 1.0);
        if (kind == HighPass)
        {
            b0 = 1.0 / (t + 1.0);
            b1 = -b0;
        }
        else
        {
            b0 = t / (t + 1.0);
            b1 = b0;
        }
    }

    float process (float in) noexcept GRIVO_NONBLOCKING
    {
        const double x = in;
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return (float) y;
    }

    void reset() noexcept { x1 = y1 = 0.0; }
};

// Sine of an LFO phase that advances by a fixed step per sample. Between
// exact evaluations every 256th sample the value turns by the step's
// rotation, a handful of products instead of a sine per sample; the error the
// recurrence collects over those samples stays near 1e-14, far below what the
// float signal paths after it resolve.
struct SinePhasor
{
    double s = 0.0, c = 1.0;
    double stepSin = 0.0, stepCos = 1.0, step = 0.0;
    std::int32_t countdown = 0;

    // The step in radians per sample; a new step starts from an exact value.
    void setStep (double radians) noexcept
    {
        if (radians == step)
            return;
        step = radians;
        stepSin = std::sin (radians);
        stepCos = std::cos (radians);
        countdown = 0;
    }

    // The next sample starts from an exact value (the phase was moved).
    void resync() noexcept { countdown = 0; }

    // sin (phase), where phase is one step on from the previous call's.
    double next (double phase) noexcept
    {
        if (--countdown < 0)
        {
            s = std::sin (phase);
            c = std::cos (phase);
            countdown = 255;
            return s;
        }
        const double turned = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = turned;
        return s;
    }
};

// log2 and powers in single precision for the clippers' per-sample loops,
// with no branch, no division and no call, so that a run of samples fills
// the widest vector registers. x is a positive normal float: its exponent
// apart, the mantissa taken into [sqrt 1/2, sqrt 2), and a polynomial in
// m - 1 for the logarithm of the mantissa.
namespace clipmath
{
    struct Log2Parts
    {
        float exponent; // a whole number
        float mantissa; // log2 of the mantissa, within +-1/2
    };

    inline Log2Parts log2Parts (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        const auto high = (std::uint32_t) ((bits & 0x007fffffu) > 0x003504f3u);
        const float e = (float) ((std::int32_t) (bits >> 23) - 127 + (std::int32_t) high);
        const std::uint32_t mantissaBits = ((bits & 0x007fffffu) | 0x3f800000u) - (high << 23);
        float m;
        std::memcpy (&m, &mantissaBits, sizeof m);
        const float t = m - 1.0f;
        // log2 (1 + t) / t on [sqrt 1/2 - 1, sqrt 2 - 1], Chebyshev fit, error below 8e-9.
        float p = -0.10749789f;
        p = p * t + 0.18476033f;
        p = p * t - 0.19138838f;
        p = p * t + 0.20485765f;
        p = p * t - 0.23960812f;
        p = p * t + 0.28855256f;
        p = p * t - 0.36069654f;
        p = p * t + 0.48089852f;
        p = p * t - 0.72134735f;
        p = p * t + 1.44269504f;
        return { e, t * p };
    }

    // log2 (x), within 2 units of the last place.
    inline float log2 (float x) noexcept
    {
        const auto parts = log2Parts (x);
        return parts.exponent + parts.mantissa;
    }

    // x^a for a constant a, where the result is a normal float; within 2
    // units of the last place. a times the exponent is a large number whose
    // last place would weigh too much: a is split so that its leading part
    // times the exponent is exact, and the whole part of the sum comes off
    // before the small parts are added.
    inline float pow (float x, float a) noexcept
    {
        const auto parts = log2Parts (x);
        std::uint32_t aBits;
        std::memcpy (&aBits, &a, sizeof aBits);
        aBits &= 0xfffff000u; // 12 significant bits: times an exponent of 8 bits, exact
        float aHigh;
        std::memcpy (&aHigh, &aBits, sizeof aHigh);
        const float aLow = a - aHigh;

        constexpr float shifter = 12582912.0f; // 1.5 * 2^23: adding it rounds to a whole number
        const float large = parts.exponent * aHigh;
        const float whole = (large + shifter) - shifter;
        const float rest = (large - whole) + (parts.exponent * aLow + parts.mantissa * a);
        const float restWhole = (rest + shifter) - shifter;
        const float f = rest - restWhole; // in [-1/2, 1/2]
        // (2^f - 1) / f on [-1/2, 1/2], Chebyshev fit, error below 8e-9.
        float q = 1.5453163e-4f;
        q = q * f + 1.3390863e-3f;
        q = q * f + 9.6180826e-3f;
        q = q * f + 5.5503571e-2f;
        q = q * f + 0.24022651f;
        q = q * f + 0.69314719f;
        const auto scaleBits = (std::uint32_t) ((std::int32_t) (whole + restWhole) + 127) << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        return scale + scale * (f * q);
    }

    // x with its magnitude held at most at limit (a positive finite float);
    // infinities and NaNs become +-limit.
    inline float clampMagnitude (float x, float limit) noexcept
    {
        std::uint32_t bits, limitBits;
        std::memcpy (&bits, &x, sizeof bits);
        std::memcpy (&limitBits, &limit, sizeof limitBits);
        const std::uint32_t magnitude = bits & 0x7fffffffu;
        const std::uint32_t held = (bits & 0x80000000u) | (magnitude < limitBits ? magnitude : limitBits);
        float out;
        std::memcpy (&out, &held, sizeof out);
        return out;
    }
} // namespace clipmath

// Rational soft clipper: linear for small x, approaching +-knee. Lower
// exponents give a rounder knee (a tube-like diode pair), higher ones a harder
// one (silicon into an op-amp rail).
// The exponents the pedals use are constants at each call: whole and
// half-whole ones take products and square roots instead of a power, and the
// powers left, and the root, are the single-precision ones above, so that a
// run of clipped samples vectorises with no division but by the knee, which
// folds into a product. Within 8 units of the last place of the exact curve
// (the roundings of y and of y^e add to the power's own). Beyond a million knees the curve has reached the knee to float
// precision: x is held there, which keeps 1 + y^e finite (and an infinite or
// NaN input at the knee).
inline float softClipScaled (float x, float knee, float inverseKnee, float exponent) noexcept
{
    const float held = clipmath::clampMagnitude (x, 1.0e6f * knee);
    const float y = std::fabs (held) * inverseKnee;
    const float y2 = y * y;
    float p;
    if (exponent == 3.0f)
        p = y2 * y;
    else if (exponent == 4.0f)
        p = y2 * y2;
    else if (exponent == 5.0f)
        p = y2 * y2 * y;
    else if (exponent == 6.0f)
        p = y2 * y2 * y2;
    else if (exponent == 2.5f)
        p = y2 * std::sqrt (y);
    else // below 2^-50, y^e is lost in 1 + y^e anyway, and 2^w stays in range
        p = clipmath::pow (fastmath::greaterInLoop (y, 8.8817842e-16f), exponent);
    const float z = 1.0f + p;
    if (exponent == 4.0f)
        return held / std::sqrt (std::sqrt (z));
    return held * clipmath::pow (z, -1.0f / exponent);
}

inline float softClip (float x, float knee, float exponent) noexcept
{
    return softClipScaled (x, knee, 1.0f / knee, exponent);
}

// `negative` where x's sign is set (-0 included), else `positive`: chosen in
// integer operations, so that a loop of clipped samples vectorises.
inline float negativeOr (float x, float negative, float positive) noexcept
{
    std::uint32_t bits, n, p;
    std::memcpy (&bits, &x, sizeof bits);
    std::memcpy (&n, &negative, sizeof n);
    std::memcpy (&p, &positive, sizeof p);
    const std::uint32_t sign = 0u - (bits >> 31);
    const std::uint32_t chosen = (n & sign) | (p & ~sign);
    float out;
    std::memcpy (&out, &chosen, sizeof out);
    return out;
}

// Level knob taper of the pedals: quadratic, so that 5 gives the calibrated
// unity level and 10 four times that.
inline float levelTaper (float level, float cal) noexcept
{
    const float l = level / 10.0f;
    return 4.0f * l * l * cal;
}

inline float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// Smoothing factor of a one-pole follower with time constant seconds:
// value += (target - value) * step.
inline float smoothingStep (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// Coefficient of a one-pole follower: value = c * value + (1 - c) * input.
inline float smoothingCoef (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

} // namespace amp
