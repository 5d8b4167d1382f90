#include "amp/Compressor.h"

#include "amp/pedals/BlockLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GRIVO_COMPRESSOR_SSE 1
#else
#define GRIVO_COMPRESSOR_SSE 0
#endif

// Not on Windows, whose 16-byte stack alignment the wider registers' spills
// would assume beyond: there the four-sample form runs, with the same result.
#if GRIVO_BLOCK_LEVELS && ! defined(_WIN32)
#include <immintrin.h>
#define GRIVO_COMPRESSOR_AVX2 1
#else
#define GRIVO_COMPRESSOR_AVX2 0
#endif

namespace amp
{

#if GRIVO_COMPRESSOR_AVX2
namespace
{
// The four-sample form below, eight samples at a time in AVX2's registers
// where the processor has them: the same operations in the same order on
// wider vectors (the logarithm's double precision in two halves of four), so
// the same targets to the bit, in half the instructions and half the
// divider's passes.
__attribute__ ((target ("avx2"))) inline __m128 compressorLog2Of4 (__m256d m, __m256d e)
{
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d s = _mm256_div_pd (_mm256_sub_pd (m, one), _mm256_add_pd (m, one));
    const __m256d s2 = _mm256_mul_pd (s, s), s4 = _mm256_mul_pd (s2, s2);
    const __m256d series = _mm256_add_pd (
        _mm256_add_pd (one, _mm256_mul_pd (s2, _mm256_set1_pd (1.0 / 3.0))),
        _mm256_mul_pd (s4, _mm256_add_pd (_mm256_add_pd (_mm256_set1_pd (0.2), _mm256_mul_pd (s2, _mm256_set1_pd (1.0 / 7.0))),
                                          _mm256_mul_pd (s4, _mm256_add_pd (_mm256_set1_pd (1.0 / 9.0),
                                                                            _mm256_mul_pd (s2, _mm256_set1_pd (1.0 / 11.0)))))));
    return _mm256_cvtpd_ps (_mm256_add_pd (e, _mm256_mul_pd (_mm256_mul_pd (s, series), _mm256_set1_pd (2.8853900817779268))));
}

// Returns how many samples it took: the whole eights.
__attribute__ ((target ("avx2"))) int compressorTargetsAvx2 (const Compressor& c, const float* x, float* t, int n)
{
    const float T = c.thresholdDb, K = c.kneeDb, R = c.ratio;
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 Tv = _mm256_set1_ps (T), kneeTop = _mm256_set1_ps (T + K);
    const __m256 slope = _mm256_set1_ps (1.0f / R - 1.0f), twiceKnee = _mm256_set1_ps (2.0f * K);
    const __m256 ratioV = _mm256_set1_ps (R), aboveOffset = _mm256_set1_ps (K * (1.0f / R - 1.0f) * 0.5f);
    const bool hasKnee = K > 0.0f;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 level = _mm256_and_ps (_mm256_loadu_ps (x + i), absMask);
        const __m256 loud = _mm256_cmp_ps (level, _mm256_set1_ps (1.0e-6f), _CMP_GT_OQ);
        const __m256i bits = _mm256_castps_si256 (level);
        if (_mm256_movemask_ps (_mm256_and_ps (loud, _mm256_castsi256_ps (_mm256_cmpgt_epi32 (bits, _mm256_set1_epi32 (0x7f7fffff))))) != 0)
        {
            for (int k = 0; k < 8; ++k)
                t[i + k] = c.targetFor (std::abs (x[i + k]));
            continue;
        }
        __m256i e = _mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (127));
        __m256i mantissa = _mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)), _mm256_set1_epi32 (0x3f800000));
        const __m256i high = _mm256_cmpgt_epi32 (mantissa, _mm256_set1_epi32 (0x3fb504f3));
        mantissa = _mm256_sub_epi32 (mantissa, _mm256_and_si256 (high, _mm256_set1_epi32 (0x00800000)));
        e = _mm256_sub_epi32 (e, high);
        const __m256 m = _mm256_castsi256_ps (mantissa);
        const __m128 low = compressorLog2Of4 (_mm256_cvtps_pd (_mm256_castps256_ps128 (m)), _mm256_cvtepi32_pd (_mm256_castsi256_si128 (e)));
        const __m128 upper4 = compressorLog2Of4 (_mm256_cvtps_pd (_mm256_extractf128_ps (m, 1)), _mm256_cvtepi32_pd (_mm256_extracti128_si256 (e, 1)));
        const __m256 log2 = _mm256_insertf128_ps (_mm256_castps128_ps256 (low), upper4, 1);
        const __m256 db = _mm256_or_ps (_mm256_and_ps (loud, _mm256_mul_ps (_mm256_set1_ps (6.0205999f), log2)),
                                        _mm256_andnot_ps (loud, _mm256_set1_ps (-120.0f)));

        const __m256 below = _mm256_cmp_ps (db, Tv, _CMP_LE_OQ);
        const int belowLanes = _mm256_movemask_ps (below);
        if (belowLanes == 0xff)
        {
            _mm256_storeu_ps (t + i, _mm256_sub_ps (db, db));
            continue;
        }
        const __m256 inKnee = hasKnee ? _mm256_cmp_ps (db, kneeTop, _CMP_LT_OQ) : _mm256_setzero_ps();
        const int kneeLanes = _mm256_movemask_ps (inKnee) & ~belowLanes;
        __m256 knee = _mm256_setzero_ps(), above = _mm256_setzero_ps();
        if (kneeLanes != 0)
        {
            const __m256 over = _mm256_sub_ps (db, Tv);
            knee = _mm256_add_ps (db, _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (slope, over), over), twiceKnee));
        }
        if ((kneeLanes | belowLanes) != 0xff)
            above = _mm256_add_ps (_mm256_add_ps (_mm256_div_ps (_mm256_sub_ps (db, kneeTop), ratioV), kneeTop), aboveOffset);
        const __m256 upper = _mm256_or_ps (_mm256_and_ps (inKnee, knee), _mm256_andnot_ps (inKnee, above));
        const __m256 out = _mm256_or_ps (_mm256_and_ps (below, db), _mm256_andnot_ps (below, upper));
        _mm256_storeu_ps (t + i, _mm256_sub_ps (out, db));
    }
    return i;
}
} // namespace
#endif

void Compressor::updateCoefs()
{
    attackCoef = (float) std::exp (-1.0 / ((double) std::max (attack, 0.0001f) * sampleRate));
    releaseCoef = (float) std::exp (-1.0 / ((double) std::max (release, 0.001f) * sampleRate));
}

void Compressor::targetsFor (const float* x, float* t, int n) const
{
    int i = 0;
#if GRIVO_COMPRESSOR_AVX2
    if (blockLevel() != BlockLevel::baseline)
    {
        i = compressorTargetsAvx2 (*this, x, t, n);
        // A whole run of eights (the supply's runs) needs nothing more, not
        // even the four-sample form's constants.
        if (i == n)
            return;
    }
#endif
#if GRIVO_COMPRESSOR_SSE
    // fastmath::log2 and curve() operation for operation, four samples at a
    // time (the logarithm's double precision in two halves of two); four
    // with a level the fast logarithm leaves to the library (infinite) take
    // the scalar form.
    const float T = thresholdDb, K = kneeDb, R = ratio;
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128d one = _mm_set1_pd (1.0);
    auto c = [] (double v) { return _mm_set1_pd (v); };
    // log2 of two mantissas in [sqrt 1/2, sqrt 2) with their exponents.
    auto log2Of = [&] (__m128d m, __m128d e)
    {
        const __m128d s = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const __m128d s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2);
        const __m128d series = _mm_add_pd (_mm_add_pd (one, _mm_mul_pd (s2, c (1.0 / 3.0))),
                                           _mm_mul_pd (s4, _mm_add_pd (_mm_add_pd (c (0.2), _mm_mul_pd (s2, c (1.0 / 7.0))),
                                                                       _mm_mul_pd (s4, _mm_add_pd (c (1.0 / 9.0), _mm_mul_pd (s2, c (1.0 / 11.0)))))));
        return _mm_cvtpd_ps (_mm_add_pd (e, _mm_mul_pd (_mm_mul_pd (s, series), c (2.8853900817779268))));
    };
    // The curve's constants, taken once for the run.
    const __m128 Tv = _mm_set1_ps (T), kneeTop = _mm_set1_ps (T + K);
    const __m128 slope = _mm_set1_ps (1.0f / R - 1.0f), twiceKnee = _mm_set1_ps (2.0f * K);
    const __m128 ratioV = _mm_set1_ps (R), aboveOffset = _mm_set1_ps (K * (1.0f / R - 1.0f) * 0.5f);
    const bool hasKnee = K > 0.0f;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 level = _mm_and_ps (_mm_loadu_ps (x + i), absMask);
        const __m128 loud = _mm_cmpgt_ps (level, _mm_set1_ps (1.0e-6f));
        const __m128i bits = _mm_castps_si128 (level);
        if (_mm_movemask_ps (_mm_and_ps (loud, _mm_castsi128_ps (_mm_cmpgt_epi32 (bits, _mm_set1_epi32 (0x7f7fffff))))) != 0)
        {
            for (int k = 0; k < 4; ++k)
                t[i + k] = targetFor (std::abs (x[i + k]));
            continue;
        }
        __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        __m128i mantissa = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000));
        // Above sqrt 2: halve it. The mantissas are positive, so a signed comparison holds.
        const __m128i high = _mm_cmpgt_epi32 (mantissa, _mm_set1_epi32 (0x3fb504f3));
        mantissa = _mm_sub_epi32 (mantissa, _mm_and_si128 (high, _mm_set1_epi32 (0x00800000)));
        e = _mm_sub_epi32 (e, high);
        const __m128 m = _mm_castsi128_ps (mantissa);
        const __m128 low = log2Of (_mm_cvtps_pd (m), _mm_cvtepi32_pd (e));
        const __m128 upper2 = log2Of (_mm_cvtps_pd (_mm_movehl_ps (m, m)), _mm_cvtepi32_pd (_mm_shuffle_epi32 (e, 0xee)));
        const __m128 log2 = _mm_movelh_ps (low, upper2);
        const __m128 db = _mm_or_ps (_mm_and_ps (loud, _mm_mul_ps (_mm_set1_ps (6.0205999f), log2)),
                                     _mm_andnot_ps (loud, _mm_set1_ps (-120.0f)));

        // The curve's three parts, each as curve() computes it, then the one
        // that applies; a part no sample of the four takes is left out.
        const __m128 below = _mm_cmple_ps (db, Tv);
        const int belowLanes = _mm_movemask_ps (below);
        if (belowLanes == 0xf)
        {
            _mm_storeu_ps (t + i, _mm_sub_ps (db, db));
            continue;
        }
        const __m128 inKnee = hasKnee ? _mm_cmplt_ps (db, kneeTop) : _mm_setzero_ps();
        const int kneeLanes = _mm_movemask_ps (inKnee) & ~belowLanes;
        __m128 knee = _mm_setzero_ps(), above = _mm_setzero_ps();
        if (kneeLanes != 0)
        {
            const __m128 over = _mm_sub_ps (db, Tv);
            knee = _mm_add_ps (db, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (slope, over), over), twiceKnee));
        }
        if ((kneeLanes | belowLanes) != 0xf)
            above = _mm_add_ps (_mm_add_ps (_mm_div_ps (_mm_sub_ps (db, kneeTop), ratioV), kneeTop), aboveOffset);
        const __m128 upper = _mm_or_ps (_mm_and_ps (inKnee, knee), _mm_andnot_ps (inKnee, above));
        const __m128 out = _mm_or_ps (_mm_and_ps (below, db), _mm_andnot_ps (below, upper));
        _mm_storeu_ps (t + i, _mm_sub_ps (out, db));
    }
#endif
    for (; i < n; ++i)
        t[i] = targetFor (std::abs (x[i]));
}

} // namespace amp
