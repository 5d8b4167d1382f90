#pragma once

#include "amp/Biquad.h"
#include "amp/models/ChannelLanes.h"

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

} // namespace amp
