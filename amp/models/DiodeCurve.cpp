/*
 * Tabulates a smooth clipping curve as cubic pieces and evaluates it over runs of samples. The
 * first call of diodeCurve() fills the table from the double-precision formula and its derivative;
 * after that run() only reads it. Four samples go through at a time where SSE2 is present, and the
 * scalar operator takes the remainder, or the whole run elsewhere.
 */
#include "amp/models/DiodeCurve.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
  #include <emmintrin.h>
  #define GRIVO_DIODE_SSE 1
#endif

namespace amp
{

namespace
{
    // The constants as the direct form rounds them to float.
    const double drive = (double) 1.6f;
    const double power = (double) 0.2857143f;

    double slope (double c)
    {
        // Product rule on c * g^-power: the factor c and the inner derivative's drive turn k^2.5
        // into k^3.5. Holds for c from 0 up only, since pow gives NaN for a negative k.
        const double k = drive * c;
        const double g = 1.0 + std::pow (k, 3.5);
        return std::pow (g, -power) - power * 3.5 * std::pow (k, 3.5) * std::pow (g, -power - 1.0);
    }

    DiodeCurve build()
    {
        DiodeCurve curve;
        const double h = 1.0 / DiodeCurve::perUnit;
        for (int j = 0; j < DiodeCurve::pieces; ++j)
        {
            // Hermite cubic through both ends' values and slopes.
            const double a = j * h, b = a + h;
            const double f0 = diodeCurveExact (a), f1 = diodeCurveExact (b);
            // The slopes are per unit of c, but t crosses a piece 1/128 wide from 0 to 1, hence
            // the factor h.
            const double d0 = slope (a) * h, d1 = slope (b) * h;
            curve.piece[(size_t) j] = { (float) f0, (float) d0, (float) (3.0 * (f1 - f0) - 2.0 * d0 - d1),
                                        (float) (2.0 * (f0 - f1) + d0 + d1) };
        }
        return curve;
    }
}

void DiodeCurve::run (float* x, int n) const
{
    int i = 0;
#if GRIVO_DIODE_SSE
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 c = _mm_loadu_ps (x + i);
        const __m128 a = _mm_andnot_ps (sign, c);
        // Outside the curve (NaN too) the value passes; its index is held at 0.
        const __m128 inside = _mm_cmple_ps (a, _mm_set1_ps (8.0f));
        // For c = -2.51, u is 321.28: piece 321 at t = 0.28. At exactly 8, u is 1024, the last
        // piece, with t = 0.
        const __m128 u = _mm_mul_ps (_mm_and_ps (inside, a), _mm_set1_ps ((float) perUnit));
        const __m128i index = _mm_cvttps_epi32 (u);
        const __m128 t = _mm_sub_ps (u, _mm_cvtepi32_ps (index));
        alignas (16) std::int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
        __m128 c0 = _mm_loadu_ps (&piece[(size_t) at[0]].c0), c1 = _mm_loadu_ps (&piece[(size_t) at[1]].c0),
               c2 = _mm_loadu_ps (&piece[(size_t) at[2]].c0), c3 = _mm_loadu_ps (&piece[(size_t) at[3]].c0);
        _MM_TRANSPOSE4_PS (c0, c1, c2, c3);   // now each holds one coefficient of the four pieces
        const __m128 r = _mm_add_ps (c0, _mm_mul_ps (t, _mm_add_ps (c1, _mm_mul_ps (t, _mm_add_ps (c2, _mm_mul_ps (t, c3))))));
        const __m128 signed_ = _mm_or_ps (_mm_andnot_ps (sign, r), _mm_and_ps (sign, c));
        _mm_storeu_ps (x + i, _mm_or_ps (_mm_and_ps (inside, signed_), _mm_andnot_ps (inside, c)));
    }
#endif
    for (; i < n; ++i)
        x[i] = (*this) (x[i]);
}

double diodeCurveExact (double c)
{
    const double k = drive * std::abs (c);
    return c * std::pow (1.0 + std::pow (k, 3.5), -power);
}

const DiodeCurve& diodeCurve()
{
    static const DiodeCurve curve = build();
    return curve;
}

} // namespace amp
