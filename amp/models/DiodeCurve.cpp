#include "amp/models/DiodeCurve.h"

#include "amp/pedals/BlockLevels.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
  #include <emmintrin.h>
  #define GRIVO_DIODE_SSE 1
#endif

#if GRIVO_BLOCK_LEVELS
  #include <immintrin.h>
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
            const double d0 = slope (a) * h, d1 = slope (b) * h;
            curve.piece[(size_t) j] = { (float) f0, (float) d0, (float) (3.0 * (f1 - f0) - 2.0 * d0 - d1),
                                        (float) (2.0 * (f0 - f1) + d0 + d1) };
        }
        return curve;
    }
}

#if GRIVO_BLOCK_LEVELS
namespace
{
    // The four-sample form below eight at a time, for processors with AVX2:
    // the same steps in each lane (no product fused into an addition), so
    // the same values, with half the instructions. Returns how many values it
    // took: the whole eights of n.
    __attribute__ ((target ("avx2"))) int diodeRunWide (const DiodeCurve::Piece* piece, float* x, int n)
    {
        const __m256 sign = _mm256_set1_ps (-0.0f);
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 c = _mm256_loadu_ps (x + i);
            const __m256 a = _mm256_andnot_ps (sign, c);
            const __m256 inside = _mm256_cmp_ps (a, _mm256_set1_ps (8.0f), _CMP_LE_OS);
            const __m256 u = _mm256_mul_ps (_mm256_and_ps (inside, a), _mm256_set1_ps ((float) DiodeCurve::perUnit));
            const __m256i index = _mm256_cvttps_epi32 (u);
            const __m256 t = _mm256_sub_ps (u, _mm256_cvtepi32_ps (index));
            // The indices two at a time out of the vector, into the integer
            // registers: through memory, a wide store's halves reach the
            // narrow loads late.
            const __m128i lowIndex = _mm256_castsi256_si128 (index), highIndex = _mm256_extracti128_si256 (index, 1);
            const auto i01 = (std::uint64_t) _mm_cvtsi128_si64 (lowIndex), i23 = (std::uint64_t) _mm_extract_epi64 (lowIndex, 1);
            const auto i45 = (std::uint64_t) _mm_cvtsi128_si64 (highIndex), i67 = (std::uint64_t) _mm_extract_epi64 (highIndex, 1);
            const float* base = &piece[0].c0;
            // Sample j's piece in the low half beside sample j + 4's in the
            // high half, so that one transpose in each half gives the
            // coefficients in the samples' order.
            const __m256 p0 = _mm256_set_m128 (_mm_loadu_ps (base + 4 * (std::uint32_t) i45), _mm_loadu_ps (base + 4 * (std::uint32_t) i01));
            const __m256 p1 = _mm256_set_m128 (_mm_loadu_ps (base + 4 * (i45 >> 32)), _mm_loadu_ps (base + 4 * (i01 >> 32)));
            const __m256 p2 = _mm256_set_m128 (_mm_loadu_ps (base + 4 * (std::uint32_t) i67), _mm_loadu_ps (base + 4 * (std::uint32_t) i23));
            const __m256 p3 = _mm256_set_m128 (_mm_loadu_ps (base + 4 * (i67 >> 32)), _mm_loadu_ps (base + 4 * (i23 >> 32)));
            const __m256 lo01 = _mm256_unpacklo_ps (p0, p1), hi01 = _mm256_unpackhi_ps (p0, p1);
            const __m256 lo23 = _mm256_unpacklo_ps (p2, p3), hi23 = _mm256_unpackhi_ps (p2, p3);
            const __m256 c0 = _mm256_shuffle_ps (lo01, lo23, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 c1 = _mm256_shuffle_ps (lo01, lo23, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 c2 = _mm256_shuffle_ps (hi01, hi23, _MM_SHUFFLE (1, 0, 1, 0));
            const __m256 c3 = _mm256_shuffle_ps (hi01, hi23, _MM_SHUFFLE (3, 2, 3, 2));
            const __m256 r = _mm256_add_ps (c0, _mm256_mul_ps (t, _mm256_add_ps (c1, _mm256_mul_ps (t, _mm256_add_ps (c2, _mm256_mul_ps (t, c3))))));
            const __m256 signed_ = _mm256_or_ps (_mm256_andnot_ps (sign, r), _mm256_and_ps (sign, c));
            _mm256_storeu_ps (x + i, _mm256_blendv_ps (c, signed_, inside));
        }
        return i;
    }
}
#endif

void DiodeCurve::run (float* x, int n) const
{
    int i = 0;
#if GRIVO_BLOCK_LEVELS
    if (blockLevel() != BlockLevel::baseline)
        i = diodeRunWide (piece.data(), x, n);
#endif
#if GRIVO_DIODE_SSE
    const __m128 sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 c = _mm_loadu_ps (x + i);
        const __m128 a = _mm_andnot_ps (sign, c);
        // Outside the curve (NaN too) the value passes; its index is held at 0.
        const __m128 inside = _mm_cmple_ps (a, _mm_set1_ps (8.0f));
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
