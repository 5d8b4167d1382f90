#pragma once

#include <array>
#include <cmath>

namespace amp
{

// The curve of the default amplifier's diode clipper, c / (1 + (1.6 |c|)^3.5)^0.2857143
// for |c| up to 8, as cubic pieces 1/128 wide. The pieces are fitted to the
// curve's exact values and slopes, so they stay within about one unit of the
// last place of the exact curve, closer than the direct form's power function,
// square root and division (two units). The clipper sits on the amplifier's
// feedback path through the sagging supply, where every sample waits for the
// last; the direct form was the longest wait of all its steps.
struct DiodeCurve
{
    static constexpr int perUnit = 128;
    static constexpr int pieces = 8 * perUnit + 1;   // the last one holds |c| = 8 itself

    struct Piece
    {
        float c0, c1, c2, c3;   // in the position t from 0 to 1 across the piece
    };
    std::array<Piece, pieces> piece {};

    // c within [-8, 8]; NaN passes through.
    float operator() (float c) const
    {
        const float a = std::abs (c);
        if (! (a <= 8.0f))
            return c;
        const float u = a * (float) perUnit;
        const int i = (int) u;
        const float t = u - (float) i;
        const Piece& p = piece[(size_t) i];
        return std::copysign (p.c0 + t * (p.c1 + t * (p.c2 + t * p.c3)), c);
    }

    // operator() over n values in place, four at a time where the processor
    // has vector registers: the same steps, so the same values.
    void run (float* x, int n) const;
};

// Built once on first use and shared read-only afterwards.
const DiodeCurve& diodeCurve();

// The curve in double precision, from which the pieces are made.
double diodeCurveExact (double c);

} // namespace amp
