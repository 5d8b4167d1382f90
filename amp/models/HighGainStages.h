#pragma once

#include "amp/FastMath.h"
#include "amp/Glide.h"
#include "amp/Valve.h"
#include "amp/pedals/BlockLevels.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__) || defined(__clang__)
 #define GRIVO_WIDE_BODY __attribute__ ((always_inline)) inline
#else
 #define GRIVO_WIDE_BODY inline
#endif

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

// coldClip() over n values in place, with the same values: no branch, so
// that the run goes through the vector registers several values at once.
inline void coldClipRun (float* v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // The products by one leave their values as they are.
        const float x = v[i];
        const float w = fastmath::chooseInLoop (-6.0f < x, x, -6.0f);
        const bool positive = w >= 0.0f;
        const float t = fastmath::tanhInLoop (fastmath::chooseInLoop (positive, 1.0f, 2.4f) * w);
        const float clipped = fastmath::chooseInLoop (positive, 1.0f, 0.42f) * t;
        v[i] = fastmath::chooseInLoop (x > 6.0f, 0.9999877f, clipped);
    }
}

constexpr float triodeCharge = 0.080000006f, triodeFloor = -0.5f;
constexpr float shaperCharge = 0.020000001f, shaperFloor = -0.19999999f;

inline float triode (BiasShift& stage, float drive)
{
    return stage.process (drive, triodeCharge, triodeFloor);
}

inline float shaper (BiasShift& stage, float drive)
{
    return stage.process (drive, shaperCharge, shaperFloor, coldClip);
}

// A stage over a run of n drives (n up to BiasShift::maxRun), drive (i),
// the outputs into x: the sample form's steps, so the same values. The bias
// steps alone; each sample's two curve arguments, the drive's and the
// operating point's, are laid end to end, so that the curve goes over all
// 2n of them in one call, eight at a time.
template <typename Drive, typename CurveRun>
inline void stageRun (BiasShift& stage, float* x, int n, float chargeFactor, float floor, Drive&& drive,
                      CurveRun&& curveRun)
{
    float at[2 * BiasShift::maxRun];
    float* const point = at + n;
    float b = stage.bias;
    const float shift = stage.shift, recovery = stage.recovery;
    for (int i = 0; i < n; ++i)
    {
        const float y = drive (i) + b;
        at[i] = y;
        point[i] = b;
        if (y > 0.4f)
            b -= chargeFactor * shift * (y - 0.4f);
        b -= b * recovery;
        // std::max (floor, b) in the form of one maximum instruction.
        b = b > floor ? b : floor;
    }
    stage.bias = b;
    curveRun (at, 2 * n);
    for (int i = 0; i < n; ++i)
        x[i] = at[i] - point[i];
}

// triode() and shaper() over a run of drives drive (i), the outputs into x.
template <typename Drive>
inline void triodeRunFrom (BiasShift& stage, float* x, int n, Drive&& drive)
{
    const TriodeCurve& c = *stage.curve;
    stageRun (stage, x, n, triodeCharge, triodeFloor, drive, [&c] (float* v, int m) { tubeRun (c, v, m); });
}

template <typename Drive>
inline void shaperRunFrom (BiasShift& stage, float* x, int n, Drive&& drive)
{
    stageRun (stage, x, n, shaperCharge, shaperFloor, drive, coldClipRun);
}

// triodeRunFrom() and shaperRunFrom() on the drives in x, in place.
inline void triodeRun (BiasShift& stage, float* x, int n)
{
    triodeRunFrom (stage, x, n, [x] (int i) { return x[i]; });
}

inline void shaperRun (BiasShift& stage, float* x, int n)
{
    shaperRunFrom (stage, x, n, [x] (int i) { return x[i]; });
}

// A glide over one run of a stage's loop. Its target moves only between
// blocks, so a glide at rest when the run begins rests all through it and
// each step hands back the value it had: the loop tests one flag it holds in
// a register instead of loading and comparing the glide's two fields on every
// sample. A moving glide steps as it always does.
struct RunGlide
{
    explicit RunGlide (Glide& g) : glide (g), value (g.value), resting (g.value == g.target) {}

    float step() { return resting ? value : glide.step(); }

    Glide& glide;
    const float value;
    const bool resting;
};

#if GRIVO_BLOCK_LEVELS
template <typename Body>
__attribute__ ((target ("avx2"), flatten, noinline)) void atAvx2 (Body& body)
{
    body();
}
#endif

// body () at the widest instruction set the processor runs (see
// amp/pedals/BlockLevels.h): the same operations in the same order, so the
// same samples. The compiler takes only small functions into a clone for a
// wider set, so a model's stages, too large for the circuit's own wide
// sub-block, would run at the baseline there: the functions a body calls
// that hold a model's loops are marked GRIVO_WIDE_BODY.
template <typename Body>
inline void atWidestLevel (Body&& body)
{
#if GRIVO_BLOCK_LEVELS
    if (blockLevel() != BlockLevel::baseline)
        return atAvx2 (body);
#endif
    body();
}

} // namespace highgain

} // namespace amp
