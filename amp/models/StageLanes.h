#pragma once

#include "amp/Biquad.h"
#include "amp/Valve.h"
#include "amp/models/ChannelLanes.h"
#include "amp/models/SagSupply.h"

#include <algorithm>
#include <cstddef>

namespace amp
{

// Two sections that run side by side, each on its own input, in the two
// lanes of a vector register: each lane's arithmetic is Biquad::step's and
// each result is stored as float, as a section alone gives it, so the pair
// gives both sections' samples to the bit for half the instructions. The
// pair works on copies of the sections' state, kept in registers over a
// loop, and hands the state back when the loop is done.
struct SectionPair
{
    using F = lanes::F2;
    using D = lanes::D2;

    Biquad& first;
    Biquad& second;
    D b0, k1, k2, a1, a2, s1, s2;

    SectionPair (Biquad& p, Biquad& q)
        : first (p), second (q),
          b0 (D::of (p.b0, q.b0)), k1 (D::of (p.k1, q.k1)), k2 (D::of (p.k2, q.k2)),
          a1 (D::of (p.a1, q.a1)), a2 (D::of (p.a2, q.a2)), s1 (D::of (p.s1, q.s1)), s2 (D::of (p.s2, q.s2))
    {
    }

    F run (F in)
    {
        const D x = lanes::toDouble (in);
        const D y = b0 * x + s1;
        const D next = (k1 * x + s2) - a1 * s1;
        s2 = k2 * x - a2 * s1;
        s1 = next;
        return lanes::toFloat (y);
    }

    // The state back into the two sections.
    void done()
    {
        first.s1 = s1[0];
        second.s1 = s1[1];
        first.s2 = s2[0];
        second.s2 = s2[1];
    }
};

// A triode stage's bias as a local value, stepped one drive at a time as
// BiasShift::run steps it, the curve's two arguments of each sample kept:
// a model's loop can then step several stages' biases side by side, stages
// of different samples among them, so that their recursions overlap. The
// curve then goes over the kept arguments (curveOut).
struct TriodeSteps
{
    BiasShift& stage;
    float bias, charge, recovery, floor;

    TriodeSteps (BiasShift& s, float chargeFactor, float floorBias)
        : stage (s), bias (s.bias), charge (chargeFactor * s.shift), recovery (s.recovery), floor (floorBias)
    {
    }

    void step (float drive, float& y, float& from)
    {
        y = drive + bias;
        from = bias;
        if (y > 0.4f)
            bias -= charge * (y - 0.4f);
        bias -= bias * recovery;
        bias = std::max (floor, bias);
    }

    void done() { stage.bias = bias; }
};

// The steps of a triode of the clean and vintage circuits (vintageTriode).
inline TriodeSteps vintageSteps (BiasShift& stage) { return { stage, 0.25f, -0.79999995f }; }

// The stages before the supply do not hang on it, so a model can make the
// next run's early stages in the loops of this run's sagging ones, where
// their recursions overlap. This keeps count, within a sub-block, of the run
// whose early stages are made.
struct RunAhead
{
    float* ready = nullptr;
    float* end = nullptr;

    // The sub-block x of n samples begins; returns the length of its first
    // run, whose early stages the model makes now.
    int begin (float* x, int n)
    {
        ready = x;
        end = x + n;
        return std::min (SagSupply::runLength, n);
    }

    // Whether the early stages of the run at x are made.
    bool made (const float* x) const { return ready == x; }

    // At the run x of n samples: the length of the next run when it is as
    // long as this one, which the model then makes with this run; else 0.
    int next (float* x, int n)
    {
        float* following = x + n;
        const int k = following < end ? (int) std::min<std::ptrdiff_t> (SagSupply::runLength, end - following) : 0;
        ready = k == n ? following : nullptr;
        return k == n ? k : 0;
    }
};

// The curve's two arguments of K stages over a run, kept while their biases
// step side by side (TriodeSteps), and the stages' outputs made from them.
template <std::size_t K>
struct RunArguments
{
    static constexpr int runLength = SagSupply::runLength;
    // Each stage's arguments (y = drive + bias) in kept[0], its operating
    // points (the biases) in kept[1]: one array, so that a whole run's go
    // through the curve in one call.
    float kept[2][K][runLength];

    void step (TriodeSteps& stage, std::size_t k, int i, float drive) { stage.step (drive, kept[0][k][i], kept[1][k][i]); }

    // The outputs curve (y) - curve (bias) of the n samples kept (n up to
    // runLength), stage k's into to[k]; all the stages are on one curve,
    // which takes a whole run's arguments in one pass.
    void outputs (const TriodeCurve& curve, int n, float* const (&to)[K])
    {
        if (n == runLength)
            tubeRun (curve, &kept[0][0][0], 2 * (int) K * runLength);
        else
            for (std::size_t k = 0; k < K; ++k)
            {
                tubeRun (curve, kept[0][k], n);
                tubeRun (curve, kept[1][k], n);
            }
        for (std::size_t k = 0; k < K; ++k)
            for (int i = 0; i < n; ++i)
                to[k][i] = kept[0][k][i] - kept[1][k][i];
    }
};

} // namespace amp
