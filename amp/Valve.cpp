#include "amp/Valve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
  #include <emmintrin.h>
  #define GRIVO_VALVE_SSE 1
#endif

#include "amp/pedals/BlockLevels.h"

#if GRIVO_BLOCK_LEVELS
  #include <immintrin.h>
#endif

namespace amp
{

namespace
{
    using T = TriodeCurve;

    double plateCurrent (double vgk, double vp)
    {
        const double v = std::max (vp, 0.001);
        double E = T::kp * (1.0 / T::mu + vgk / std::sqrt (T::kvb + v * v));
        if (E <= 40.0)
            E = std::log (1.0 + std::exp (E));
        const double E1 = (v / T::kp) * E;
        return E1 > 0.0 ? 2.0 * std::pow (E1, T::ex) / T::kg1 : 0.0;
    }

    // Plate voltage where the load line meets the plate curve (bisection).
    double plateVoltage (double vgk, double vk)
    {
        const double S = T::supply - vk;
        double lo = 0.0, hi = S;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = (lo + hi) / 2.0;
            const double f = S - plateCurrent (vgk, mid) * T::Ra - mid;
            if (f > 0.0)
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) / 2.0;
    }

    TriodeCurve buildCurve()
    {
        TriodeCurve t;

        // Self-bias: damped fixed point of Vk = Ip * Rk with the grid at 0 V.
        double vk = 1.0;
        for (int i = 0; i < 100; ++i)
        {
            const double S = T::supply - vk;
            const double vp = plateVoltage (-vk, vk);
            vk = 0.5 * vk + 0.5 * T::Rk * (S - vp) / T::Ra;
        }
        const double vp0 = plateVoltage (-vk, vk);
        t.restCathode = vk;
        t.restPlate = vp0;

        // The cathode is held at rest while the grid moves; grid conduction
        // keeps the grid within about 0.35 V above the cathode.
        auto h = [&] (double a)
        {
            double vgk = a * vk - vk;
            if (vgk > 0.0)
                vgk = 0.35 * std::tanh (vgk / 0.35);
            return vp0 - plateVoltage (vgk, vk);
        };

        const double slope = (h (0.0001) - h (-0.0001)) / 0.0002;
        const double p = h (20.0) / slope;
        const double m = h (-20.0) / slope;
        const double K = (12.0 / 7.0) / (p - m);

        for (int j = 0; j < TriodeCurve::size; ++j)
        {
            const float x = (float) j * 16.0f * (1.0f / 4096.0f) - 8.0f;
            t.c[(size_t) j] = (float) (K * h ((double) x / K) / slope);
        }
        for (size_t j = 0; j + 1 < TriodeCurve::size; ++j)
        {
            t.pairs[2 * j] = t.c[j];
            t.pairs[2 * j + 1] = t.c[j + 1] - t.c[j];
        }
        return t;
    }

}

const TriodeCurve& triodeCurve()
{
    static const TriodeCurve curve = buildCurve();
    return curve;
}

// ---------------------------------------------------------------------------

void PushPullStage::configure (const PushPullSpec& spec)
{
    bias = spec.bias;
    asym = spec.asym;
    drive = spec.drive;

    // Find the clipping level that makes the stage reach 1 at an input of 8
    // with unit small-signal gain (in double: the slope is a small difference).
    const double b = bias, k = asym;
    double A = 1.0, g = 1.0;
    for (int i = 0; i < 8; ++i)
    {
        const double slope = (pushPullHalves (0.001, b, k, A) - pushPullHalves (-0.001, b, k, A)) / 0.002;
        g = 1.0 / slope;
        const double N = (pushPullHalves (8.0, b, k, A) - pushPullHalves (0.0, b, k, A)) * g;
        A = A / std::max (N, 0.05);
    }
    level = (float) A;
    gain = (float) g;
    restOut = halves (0.0f, level);
}

// ---------------------------------------------------------------------------
// Block forms of the power and speaker stages. Their state recurrences are
// short and run sample by sample; the curves between them hold the divisions
// and square roots and depend on nothing but the sample, so they run four at
// a time. The vector steps are the scalar ones in the same order, and the
// processor rounds each the same way, so the output is bit for bit process()'s.

namespace
{
    constexpr int blockRun = 64;

#if GRIVO_VALVE_SSE
    // clip3 of four values; NaN passes through as in the scalar form.
    inline __m128 clip3x4 (__m128 u)
    {
        const __m128 r = _mm_div_ps (_mm_mul_ps (u, _mm_add_ps (_mm_mul_ps (u, u), _mm_set1_ps (27.0f))),
                                     _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (9.0f), u), u), _mm_set1_ps (27.0f)));
        const __m128 above = _mm_cmpgt_ps (u, _mm_set1_ps (3.0f));
        const __m128 below = _mm_cmplt_ps (u, _mm_set1_ps (-3.0f));
        const __m128 inner = _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_andnot_ps (below, r));
        return _mm_or_ps (_mm_and_ps (above, _mm_set1_ps (1.0f)), _mm_andnot_ps (above, inner));
    }

    // std::clamp (x, -8, 8), NaN kept.
    inline __m128 clamp8x4 (__m128 x)
    {
        return _mm_min_ps (_mm_set1_ps (8.0f), _mm_max_ps (_mm_set1_ps (-8.0f), x));
    }

    inline __m128 rectTx4 (__m128 v)
    {
        return _mm_mul_ps (_mm_add_ps (v, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (v, v), _mm_set1_ps (0.04f)))),
                           _mm_set1_ps (0.5f));
    }

    inline __m128 clipAx4 (__m128 u, __m128 A) { return _mm_mul_ps (A, clip3x4 (_mm_div_ps (u, A))); }
#endif

#if GRIVO_BLOCK_LEVELS
    // The same curves eight at a time, for processors with AVX2 (an AVX-512
    // processor runs them too): each lane takes the four-lane form's steps,
    // so the samples are the same. The selections are blends of the same
    // masks, and no product is fused into an addition (FMA is not enabled
    // here), which would round once instead of twice.
    #define GRIVO_VALVE_AVX2 __attribute__ ((target ("avx2")))

    GRIVO_VALVE_AVX2 inline __m256 clip3x8 (__m256 u)
    {
        const __m256 r = _mm256_div_ps (_mm256_mul_ps (u, _mm256_add_ps (_mm256_mul_ps (u, u), _mm256_set1_ps (27.0f))),
                                        _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (9.0f), u), u),
                                                       _mm256_set1_ps (27.0f)));
        const __m256 above = _mm256_cmp_ps (u, _mm256_set1_ps (3.0f), _CMP_GT_OS);
        const __m256 below = _mm256_cmp_ps (u, _mm256_set1_ps (-3.0f), _CMP_LT_OS);
        const __m256 inner = _mm256_blendv_ps (r, _mm256_set1_ps (-1.0f), below);
        return _mm256_blendv_ps (inner, _mm256_set1_ps (1.0f), above);
    }

    GRIVO_VALVE_AVX2 inline __m256 clamp8x8 (__m256 x)
    {
        return _mm256_min_ps (_mm256_set1_ps (8.0f), _mm256_max_ps (_mm256_set1_ps (-8.0f), x));
    }

    GRIVO_VALVE_AVX2 inline __m256 rectTx8 (__m256 v)
    {
        return _mm256_mul_ps (_mm256_add_ps (v, _mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (v, v), _mm256_set1_ps (0.04f)))),
                              _mm256_set1_ps (0.5f));
    }

    GRIVO_VALVE_AVX2 inline __m256 clipAx8 (__m256 u, __m256 A) { return _mm256_mul_ps (A, clip3x8 (_mm256_div_ps (u, A))); }

    // tube() over the first multiple of eight of n values in place; returns
    // how many it took.
    GRIVO_VALVE_AVX2 int tubeRunWide (const TriodeCurve& curve, float* x, int n)
    {
        const __m256 top = _mm256_set1_ps (7.999f), bottom = _mm256_set1_ps (-7.999f);
        // Each pair is eight bytes, which an address's scale takes: an index
        // needs no arithmetic of its own on its way to its load.
        const char* pairs = reinterpret_cast<const char*> (curve.pairs.data());
        auto pairAt = [pairs] (std::uint64_t j)
        {
            double both;
            std::memcpy (&both, pairs + 8 * j, sizeof both);
            return _mm_castpd_ps (_mm_set_sd (both));
        };
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            __m256 v = _mm256_loadu_ps (x + i);
            v = _mm256_blendv_ps (v, top, _mm256_cmp_ps (v, top, _CMP_GT_OS));
            // !(v >= -7.999): below, or NaN.
            v = _mm256_blendv_ps (v, bottom, _mm256_cmp_ps (v, bottom, _CMP_NGE_US));
            const __m256 u = _mm256_mul_ps (_mm256_add_ps (v, _mm256_set1_ps (8.0f)), _mm256_set1_ps (256.0f));
            const __m256i index = _mm256_cvttps_epi32 (u);
            const __m256 frac = _mm256_sub_ps (u, _mm256_cvtepi32_ps (index));
            // The indices two at a time out of the vector: four moves to the
            // integer registers, where one lane at a time would take eight.
            // They are not negative, so each half of a move is its index.
            const __m128i lowIndex = _mm256_castsi256_si128 (index), highIndex = _mm256_extracti128_si256 (index, 1);
            const auto i01 = (std::uint64_t) _mm_cvtsi128_si64 (lowIndex), i23 = (std::uint64_t) _mm_extract_epi64 (lowIndex, 1);
            const auto i45 = (std::uint64_t) _mm_cvtsi128_si64 (highIndex), i67 = (std::uint64_t) _mm_extract_epi64 (highIndex, 1);
            auto first = [] (std::uint64_t both) { return both & 0xffffffffu; };
            auto second = [] (std::uint64_t both) { return both >> 32; };
            // The second pair of each half straight into its upper place.
            auto twoPairs = [pairs, &pairAt, &first, &second] (std::uint64_t both)
            { return _mm_loadh_pi (pairAt (first (both)), reinterpret_cast<const __m64*> (pairs + 8 * second (both))); };
            const __m256 p0145 = _mm256_set_m128 (twoPairs (i45), twoPairs (i01));
            const __m256 p2367 = _mm256_set_m128 (twoPairs (i67), twoPairs (i23));
            const __m256 lo = _mm256_shuffle_ps (p0145, p2367, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 step = _mm256_shuffle_ps (p0145, p2367, _MM_SHUFFLE (3, 1, 3, 1));
            _mm256_storeu_ps (x + i, _mm256_add_ps (lo, _mm256_mul_ps (frac, step)));
        }
        return i;
    }

    // The push-pull pair's curve over the first multiple of eight of n
    // samples in place; returns how many it took.
    GRIVO_VALVE_AVX2 inline __attribute__ ((always_inline)) int pairRunBody (const PushPullStage& s, float* x, int n)
    {
        const __m256 A = _mm256_set1_ps (s.level), b = _mm256_set1_ps (s.bias), one = _mm256_set1_ps (1.0f);
        const __m256 push = _mm256_set1_ps (1.0f + s.asym), pull = _mm256_set1_ps (-(1.0f - s.asym));
        const __m256 weight = _mm256_set1_ps (1.0f + s.asym / 2.0f);
        const __m256 rest = _mm256_set1_ps (s.restOut), g = _mm256_set1_ps (s.gain);
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 v = clamp8x8 (_mm256_loadu_ps (x + i));
            const __m256 p = clipAx8 (rectTx8 (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (push, v), b), one)), A);
            const __m256 q = clipAx8 (rectTx8 (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (pull, v), b), one)), A);
            _mm256_storeu_ps (x + i, _mm256_mul_ps (_mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (weight, p), q), rest), g));
        }
        return i;
    }

    // The transformer's correction over the first multiple of eight of m
    // samples; returns how many it took.
    GRIVO_VALVE_AVX2 inline __attribute__ ((always_inline)) int coreRunBody (const float* state, float* y, int m, float d)
    {
        const __m256 dd = _mm256_set1_ps (d), two = _mm256_set1_ps (2.0f);
        int j = 0;
        for (; j + 8 <= m; j += 8)
        {
            const __m256 st = _mm256_loadu_ps (state + j);
            const __m256 core = _mm256_sub_ps (st, _mm256_div_ps (clip3x8 (_mm256_mul_ps (st, dd)), dd));
            _mm256_storeu_ps (y + j, _mm256_sub_ps (_mm256_loadu_ps (y + j), _mm256_mul_ps (two, core)));
        }
        return j;
    }

    GRIVO_VALVE_AVX2 int pairRunWide (const PushPullStage& s, float* x, int n) { return pairRunBody (s, x, n); }
    GRIVO_VALVE_AVX2 int coreRunWide (const float* state, float* y, int m, float d) { return coreRunBody (state, y, m, d); }

    // The pair's curve and the transformer's correction over the whole
    // eights of n samples, with the core's recursion between them: a group's
    // curve, the recursion over the group before and the correction of the
    // one before that in one loop, so that the curves' independent work
    // fills the time the recursion's chain leaves the processor idle instead
    // of waiting in passes of their own before and after it. Each value takes
    // processBlock()'s steps in its order, and the recursion its samples in
    // theirs, so the samples are the same. Returns how many it took.
    // The core's recursion over a group of eight, whose inputs' products
    // with their coefficient are in drive: the states into st.
    GRIVO_VALVE_AVX2 inline __attribute__ ((always_inline)) void coreRecursion (float& core, float coef, const float* drive, float* st)
    {
        for (int j = 0; j < 8; ++j)
            st[j] = core = coef * core + drive[j];
    }

    GRIVO_VALVE_AVX2 int pairAndCoreRunWide (PushPullStage& s, float* x, int n)
    {
        const int groups = n / 8;
        const float coef = s.xfmrCoef, d = 2.5f * s.drive;
        const __m256 in = _mm256_set1_ps (1.0f - s.xfmrCoef);
        float core = s.xfmrState;
        // Three groups' states and two groups' inputs: the correction reads a
        // group's states two groups after the recursion wrote them, and the
        // recursion a group's inputs one group after the curve gave them, by
        // when their stores have reached the cache.
        float state[3][8], drive[2][8];
        for (int g = 0; g < groups; ++g)
        {
            float* y = x + 8 * g;
            pairRunBody (s, y, 8);
            // The input's product with its coefficient waits on nothing of
            // the recursion: it is taken here, eight at once.
            _mm256_storeu_ps (drive[g & 1], _mm256_mul_ps (in, _mm256_loadu_ps (y)));
            if (g >= 1)
                coreRecursion (core, coef, drive[(g - 1) & 1], state[(g - 1) % 3]);
            if (g >= 2)
                coreRunBody (state[(g - 2) % 3], x + 8 * (g - 2), 8, d);
        }
        if (groups >= 1)
            coreRecursion (core, coef, drive[(groups - 1) & 1], state[(groups - 1) % 3]);
        if (groups >= 2)
            coreRunBody (state[(groups - 2) % 3], x + 8 * (groups - 2), 8, d);
        if (groups >= 1)
            coreRunBody (state[(groups - 1) % 3], x + 8 * (groups - 1), 8, d);
        s.xfmrState = core;
        return 8 * groups;
    }

    inline bool wide() noexcept { return blockLevel() != BlockLevel::baseline; }
#endif
}

void tubeRun (const TriodeCurve& curve, float* x, int n)
{
    const auto& c = curve.c;
    int i = 0;
#if GRIVO_BLOCK_LEVELS
    if (wide())
        i = tubeRunWide (curve, x, n);
#endif
#if GRIVO_VALVE_SSE
    const __m128 top = _mm_set1_ps (7.999f), bottom = _mm_set1_ps (-7.999f);
    for (; i + 4 <= n; i += 4)
    {
        __m128 v = _mm_loadu_ps (x + i);
        const __m128 above = _mm_cmpgt_ps (v, top);
        v = _mm_or_ps (_mm_and_ps (above, top), _mm_andnot_ps (above, v));
        // !(v >= -7.999): below, or NaN.
        const __m128 below = _mm_cmpnge_ps (v, bottom);
        v = _mm_or_ps (_mm_and_ps (below, bottom), _mm_andnot_ps (below, v));
        const __m128 u = _mm_mul_ps (_mm_add_ps (v, _mm_set1_ps (8.0f)), _mm_set1_ps (256.0f));
        const __m128i index = _mm_cvttps_epi32 (u);
        const __m128 frac = _mm_sub_ps (u, _mm_cvtepi32_ps (index));
        alignas (16) std::int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
        // Each lane's value and step toward the next in one load; the steps
        // are the differences the scalar form takes.
        const float* pairs = curve.pairs.data();
        auto pairAt = [pairs] (std::int32_t j)
        {
            double both;
            std::memcpy (&both, pairs + 2 * j, sizeof both);
            return _mm_castpd_ps (_mm_set_sd (both));
        };
        const __m128 p01 = _mm_movelh_ps (pairAt (at[0]), pairAt (at[1]));   // v0 d0 v1 d1
        const __m128 p23 = _mm_movelh_ps (pairAt (at[2]), pairAt (at[3]));   // v2 d2 v3 d3
        const __m128 lo = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 step = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (x + i, _mm_add_ps (lo, _mm_mul_ps (frac, step)));
    }
#endif
    for (; i < n; ++i)
        x[i] = tube (c, x[i]);
}

void PushPullStage::processBlock (float* x, int n)
{
    int i = 0;
#if GRIVO_BLOCK_LEVELS
    const bool wider = wide();
    if (wider)
    {
        if (drive > 0.0f)
        {
            // The whole eights with their correction; the rest as below.
            const int done = pairAndCoreRunWide (*this, x, n);
            x += done;
            n -= done;
        }
        else
            i = pairRunWide (*this, x, n);
    }
#endif
#if GRIVO_VALVE_SSE
    const __m128 A = _mm_set1_ps (level), b = _mm_set1_ps (bias), one = _mm_set1_ps (1.0f);
    const __m128 push = _mm_set1_ps (1.0f + asym), pull = _mm_set1_ps (-(1.0f - asym));
    const __m128 weight = _mm_set1_ps (1.0f + asym / 2.0f);
    const __m128 rest = _mm_set1_ps (restOut), g = _mm_set1_ps (gain);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = clamp8x4 (_mm_loadu_ps (x + i));
        const __m128 p = clipAx4 (rectTx4 (_mm_add_ps (_mm_add_ps (_mm_mul_ps (push, v), b), one)), A);
        const __m128 q = clipAx4 (rectTx4 (_mm_add_ps (_mm_add_ps (_mm_mul_ps (pull, v), b), one)), A);
        _mm_storeu_ps (x + i, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (_mm_mul_ps (weight, p), q), rest), g));
    }
#endif
    for (; i < n; ++i)
        x[i] = (halves (std::clamp (x[i], -8.0f, 8.0f), level) - restOut) * gain;

    if (! (drive > 0.0f))
        return;
    const float d = 2.5f * drive;
    for (int start = 0; start < n; start += blockRun)
    {
        const int m = std::min (blockRun, n - start);
        float* y = x + start;
        float state[blockRun];
        for (int j = 0; j < m; ++j)
            state[j] = xfmrState = xfmrCoef * xfmrState + (1.0f - xfmrCoef) * y[j];
        int j = 0;
#if GRIVO_BLOCK_LEVELS
        if (wider)
            j = coreRunWide (state, y, m, d);
#endif
#if GRIVO_VALVE_SSE
        const __m128 dd = _mm_set1_ps (d), two = _mm_set1_ps (2.0f);
        for (; j + 4 <= m; j += 4)
        {
            const __m128 st = _mm_loadu_ps (state + j);
            const __m128 core = _mm_sub_ps (st, _mm_div_ps (clip3x4 (_mm_mul_ps (st, dd)), dd));
            _mm_storeu_ps (y + j, _mm_sub_ps (_mm_loadu_ps (y + j), _mm_mul_ps (two, core)));
        }
#endif
        for (; j < m; ++j)
            y[j] = y[j] - 2.0f * (state[j] - clip3 (state[j] * d) / d);
    }
}

namespace
{
    // The speaker's block form. Its recursions (the envelope and the three
    // low-passes) run sample by sample in one loop, their coefficients and
    // states in locals; the curves on their outputs (a root, four divisions)
    // depend on nothing but the sample and run eight or four at a time. Each
    // group's curves go in the loop of the next group's recursions, whose
    // chains leave the processor's units idle most of the time, instead of
    // in a pass of their own after them. The steps are process()'s in its
    // order, so the samples are the same.
    struct SpeakerRun
    {
        float attack, release, attackIn, releaseIn;
        float a150, in150, a4k, in4k, a1k, in1k;
        float env, lp150, lp4k, lp1k;
        float compression, excursion, breakup;

        explicit SpeakerRun (const SpeakerDrive& s)
            : attack (s.attackCoef), release (s.releaseCoef), attackIn (1.0f - s.attackCoef), releaseIn (1.0f - s.releaseCoef),
              a150 (s.c150), in150 (1.0f - s.c150), a4k (s.c4k), in4k (1.0f - s.c4k), a1k (s.c1k), in1k (1.0f - s.c1k),
              env (s.env), lp150 (s.lp150), lp4k (s.lp4k), lp1k (s.lp1k),
              compression (s.spec.compression), excursion (s.spec.excursion), breakup (0.12f * s.spec.breakup)
        {
        }

        void keep (SpeakerDrive& s) const
        {
            s.env = env;
            s.lp150 = lp150;
            s.lp4k = lp4k;
            s.lp1k = lp1k;
        }

        // The recursions' states, held in registers over a block.
        struct State
        {
            float env, lp150, lp4k, lp1k;
        };

        // The envelope's step on a sample of square e, whose products with
        // the two ways' input coefficients are rising and falling: both ways
        // at once, then the one the level takes, so that the comparison does
        // not stand between the envelope and its next step (with the
        // coefficient chosen first, the choice did: compare, select,
        // multiply, add).
        static inline __attribute__ ((always_inline)) float follow (float env, float e, float attack, float risingIn,
                                                                     float release, float fallingIn)
        {
            const float rising = attack * env + risingIn;
            const float falling = release * env + fallingIn;
            return e > env ? rising : falling;
        }

        // What the recursions take from each sample of a group and not from
        // their states: its square and the products of the sample and its
        // square with their inputs' coefficients. Taken for a whole group at
        // once, in vector registers, they leave the recursions' loop only the
        // products with the states.
        template <std::size_t W>
        struct Inputs
        {
            float e[W], rise[W], fall[W], low[W], high[W];
        };

        // The inputs of M samples of x (m when M is 0).
        template <int M, std::size_t W>
        inline __attribute__ ((always_inline)) void inputs (const float* x, Inputs<W>& in, int m) const
        {
            for (int j = 0; j < (M > 0 ? M : m); ++j)
            {
                const float v = x[j];
                const float e = v * v;
                in.e[j] = e;
                in.rise[j] = attackIn * e;
                in.fall[j] = releaseIn * e;
                in.low[j] = in150 * v;
                in.high[j] = in4k * v;
            }
        }

  #if GRIVO_VALVE_SSE
        inline __attribute__ ((always_inline)) void inputs4 (const float* x, Inputs<4>& in) const
        {
            const __m128 v = _mm_loadu_ps (x);
            const __m128 e = _mm_mul_ps (v, v);
            _mm_storeu_ps (in.e, e);
            _mm_storeu_ps (in.rise, _mm_mul_ps (_mm_set1_ps (attackIn), e));
            _mm_storeu_ps (in.fall, _mm_mul_ps (_mm_set1_ps (releaseIn), e));
            _mm_storeu_ps (in.low, _mm_mul_ps (_mm_set1_ps (in150), v));
            _mm_storeu_ps (in.high, _mm_mul_ps (_mm_set1_ps (in4k), v));
        }
  #endif

  #if GRIVO_BLOCK_LEVELS
        GRIVO_VALVE_AVX2 inline void inputs8 (const float* x, Inputs<8>& in) const
        {
            const __m256 v = _mm256_loadu_ps (x);
            const __m256 e = _mm256_mul_ps (v, v);
            _mm256_storeu_ps (in.e, e);
            _mm256_storeu_ps (in.rise, _mm256_mul_ps (_mm256_set1_ps (attackIn), e));
            _mm256_storeu_ps (in.fall, _mm256_mul_ps (_mm256_set1_ps (releaseIn), e));
            _mm256_storeu_ps (in.low, _mm256_mul_ps (_mm256_set1_ps (in150), v));
            _mm256_storeu_ps (in.high, _mm256_mul_ps (_mm256_set1_ps (in4k), v));
        }
  #endif

        // The recursions over M samples (m when M is 0) with their inputs:
        // each sample's envelope, low band and break-up band.
        template <int M, std::size_t W>
        inline __attribute__ ((always_inline)) void recurse (State& st, const Inputs<W>& in, float* envs, float* lows, float* bands,
                                                              int m) const
        {
            for (int j = 0; j < (M > 0 ? M : m); ++j)
            {
                st.env = follow (st.env, in.e[j], attack, in.rise[j], release, in.fall[j]);
                envs[j] = st.env;
                lows[j] = st.lp150 = a150 * st.lp150 + in.low[j];
                st.lp4k = a4k * st.lp4k + in.high[j];
                st.lp1k = a1k * st.lp1k + in1k * st.lp4k;
                bands[j] = st.lp4k - st.lp1k;
            }
        }

        // process()'s steps after the recursions, for one sample.
        float curve (float x, float e, float low, float band) const
        {
            float g = 1.0f;
            if (e - 0.12f > 0.0f)
                g = 1.0f / std::sqrt ((e - 0.12f) * compression + 1.0f);
            const float s = clip3 (excursion * low + 0.1f) - 0.099667996f;
            return (s / excursion - low + x + breakup * band * band * band / (band * band + 1.0f)) * g;
        }

  #if GRIVO_VALVE_SSE
        inline __attribute__ ((always_inline)) void curve4 (float* x, const float* envs, const float* lows, const float* bands) const
        {
            const __m128 knee = _mm_set1_ps (0.12f), one = _mm_set1_ps (1.0f);
            const __m128 over = _mm_sub_ps (_mm_loadu_ps (envs), knee);
            const __m128 squeezed = _mm_div_ps (one, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (over, _mm_set1_ps (compression)), one)));
            const __m128 loud = _mm_cmpgt_ps (over, _mm_setzero_ps());
            const __m128 g = _mm_or_ps (_mm_and_ps (loud, squeezed), _mm_andnot_ps (loud, one));

            const __m128 exc = _mm_set1_ps (excursion);
            const __m128 low = _mm_loadu_ps (lows);
            const __m128 s = _mm_sub_ps (clip3x4 (_mm_add_ps (_mm_mul_ps (exc, low), _mm_set1_ps (0.1f))), _mm_set1_ps (0.099667996f));
            const __m128 band = _mm_loadu_ps (bands);
            const __m128 cubic = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (breakup), band), band), band),
                                             _mm_add_ps (_mm_mul_ps (band, band), one));
            const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_sub_ps (_mm_div_ps (s, exc), low), _mm_loadu_ps (x)), cubic);
            _mm_storeu_ps (x, _mm_mul_ps (sum, g));
        }
  #endif

  #if GRIVO_BLOCK_LEVELS
        GRIVO_VALVE_AVX2 inline void curve8 (float* x, const float* envs, const float* lows, const float* bands) const
        {
            const __m256 knee = _mm256_set1_ps (0.12f), one = _mm256_set1_ps (1.0f);
            const __m256 over = _mm256_sub_ps (_mm256_loadu_ps (envs), knee);
            const __m256 squeezed = _mm256_div_ps (one, _mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (over, _mm256_set1_ps (compression)), one)));
            const __m256 g = _mm256_blendv_ps (one, squeezed, _mm256_cmp_ps (over, _mm256_setzero_ps(), _CMP_GT_OS));

            const __m256 exc = _mm256_set1_ps (excursion);
            const __m256 low = _mm256_loadu_ps (lows);
            const __m256 s = _mm256_sub_ps (clip3x8 (_mm256_add_ps (_mm256_mul_ps (exc, low), _mm256_set1_ps (0.1f))),
                                            _mm256_set1_ps (0.099667996f));
            const __m256 band = _mm256_loadu_ps (bands);
            const __m256 cubic = _mm256_div_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (breakup), band), band), band),
                                                _mm256_add_ps (_mm256_mul_ps (band, band), one));
            const __m256 sum = _mm256_add_ps (_mm256_add_ps (_mm256_sub_ps (_mm256_div_ps (s, exc), low), _mm256_loadu_ps (x)), cubic);
            _mm256_storeu_ps (x, _mm256_mul_ps (sum, g));
        }
  #endif

        // The whole block in groups of W: a group's recursions, then the
        // curves of the group before; the last group's curves, and the
        // samples short of a group, after the loop.
        template <int W, typename Curves, typename GroupInputs>
        inline __attribute__ ((always_inline)) void run (float* y, int n, Curves&& curves, GroupInputs&& groupInputs)
        {
            constexpr auto w = static_cast<std::size_t> (W);
            float envs[2][w], lows[2][w], bands[2][w];
            Inputs<w> in[2];
            // Copies of the coefficients and states that no store through y can change.
            const SpeakerRun r = *this;
            State st { env, lp150, lp4k, lp1k };
            const int groups = n / W;
            // A group's inputs are taken while the group before it recurses,
            // so that its recursions find them in the cache.
            if (groups > 0)
                groupInputs (r, y, in[0]);
            for (int g = 0; g < groups; ++g)
            {
                const int k = g & 1;
                if (g + 1 < groups)
                    groupInputs (r, y + (g + 1) * W, in[k ^ 1]);
                r.recurse<W> (st, in[k], envs[k], lows[k], bands[k], W);
                if (g > 0)
                    curves (r, y + (g - 1) * W, envs[k ^ 1], lows[k ^ 1], bands[k ^ 1]);
            }
            if (groups > 0)
            {
                const int k = (groups - 1) & 1;
                curves (r, y + (groups - 1) * W, envs[k], lows[k], bands[k]);
            }
            float* tail = y + groups * W;
            const int rest = n - groups * W;
            r.inputs<0> (tail, in[0], rest);
            r.recurse<0> (st, in[0], envs[0], lows[0], bands[0], rest);
            for (int j = 0; j < rest; ++j)
                tail[j] = r.curve (tail[j], envs[0][j], lows[0][j], bands[0][j]);
            env = st.env;
            lp150 = st.lp150;
            lp4k = st.lp4k;
            lp1k = st.lp1k;
        }
    };

  #if GRIVO_BLOCK_LEVELS
    GRIVO_VALVE_AVX2 void speakerRunWide (SpeakerRun& r, float* y, int n)
    {
        r.run<8> (y, n, [] (const SpeakerRun& s, float* x, const float* e, const float* l, const float* b) { s.curve8 (x, e, l, b); },
                  [] (const SpeakerRun& s, const float* x, SpeakerRun::Inputs<8>& in) { s.inputs8 (x, in); });
    }
  #endif
} // namespace

void SpeakerDrive::processBlock (float* y, int n)
{
    if (! active)
        return;

    SpeakerRun r (*this);
#if GRIVO_BLOCK_LEVELS
    if (wide())
        speakerRunWide (r, y, n);
    else
#endif
    {
#if GRIVO_VALVE_SSE
        r.run<4> (y, n, [] (const SpeakerRun& s, float* x, const float* e, const float* l, const float* b) { s.curve4 (x, e, l, b); },
                  [] (const SpeakerRun& s, const float* x, SpeakerRun::Inputs<4>& in) { s.inputs4 (x, in); });
#else
        r.run<4> (y, n, [] (const SpeakerRun& s, float* x, const float* e, const float* l, const float* b)
                  {
                      for (int j = 0; j < 4; ++j)
                          x[j] = s.curve (x[j], e[j], l[j], b[j]);
                  },
                  [] (const SpeakerRun& s, const float* x, SpeakerRun::Inputs<4>& in) { s.inputs<4> (x, in, 4); });
#endif
    }
    r.keep (*this);
}

// ---------------------------------------------------------------------------

const ToneStackParts kStack1992     { 220e3, 1e6,   25e3,  56e3,  250e-12, 22e-9,  22e-9 };
const ToneStackParts kStack1959     { 220e3, 1e6,   25e3,  33e3,  500e-12, 22e-9,  22e-9 };
const ToneStackParts kStack2203     { 220e3, 1e6,   25e3,  33e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackSLO      { 250e3, 1e6,   25e3,  47e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackTopBoost { 1e6,   1e6,   10e3,  100e3, 50e-12,  22e-9,  22e-9 };
const ToneStackParts kStackAB763    { 250e3, 250e3, 6.8e3, 100e3, 250e-12, 100e-9, 47e-9 };
const ToneStackParts kStack5150     { 250e3, 1e6,   25e3,  47e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackDual     { 250e3, 250e3, 25e3,  47e3,  500e-12, 22e-9,  22e-9 };

void toneStackCoefs (const ToneStackParts& p, double t, double m, double l, double fs, double* b, double* a)
{
    const double R1 = p.R1, R2 = p.R2, R3 = p.R3, R4 = p.R4, C1 = p.C1, C2 = p.C2, C3 = p.C3;
    const double m2 = m * m;

    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4)
                    - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                    + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double b3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m2 * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + t * C1 * C2 * C3 * R1 * R3 * R4
                    - t * m * C1 * C2 * C3 * R1 * R3 * R4
                    + t * l * C1 * C2 * C3 * R1 * R2 * R4;
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                    - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C3 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C2 * C3 * R2 * R4)
                    + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4
                       + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m2 * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4)
                    + l * C1 * C2 * C3 * R1 * R2 * R4
                    + C1 * C2 * C3 * R1 * R3 * R4;

    const double c = 2.0 * fs, c2 = c * c, c3 = c2 * c;
    b[0] = -b1 * c - b2 * c2 - b3 * c3;
    b[1] = -b1 * c + b2 * c2 + 3.0 * b3 * c3;
    b[2] = b1 * c + b2 * c2 - 3.0 * b3 * c3;
    b[3] = b1 * c - b2 * c2 + b3 * c3;
    a[0] = -1.0 - a1 * c - a2 * c2 - a3 * c3;
    a[1] = -3.0 - a1 * c + a2 * c2 + 3.0 * a3 * c3;
    a[2] = -3.0 + a1 * c + a2 * c2 - 3.0 * a3 * c3;
    a[3] = -1.0 + a1 * c - a2 * c2 + a3 * c3;
}

// ---------------------------------------------------------------------------

SpeakerSpec speakerSpecFor (int cabinet)
{
    static constexpr SpeakerSpec table[11] = {
        { 1.0f, 0.8f, 1.5f },
        { 1.6f, 1.1f, 2.5f },
        { 0.3f, 0.5f, 1.0f },
        { 0.7f, 0.6f, 1.8f },
        { 0.5f, 0.5f, 1.6f },
        { 1.0f, 0.7f, 2.0f },
        { 0.4f, 0.7f, 1.0f },
        { 0.5f, 0.6f, 1.4f },
        { 0.4f, 0.8f, 0.8f },
        { 0.7f, 0.9f, 1.2f },
        { 0.6f, 0.6f, 0.8f },
    };
    if (cabinet < 0 || cabinet > 10)
        return table[4];
    return table[cabinet];
}

void SpeakerDrive::prepare (double sampleRate)
{
    attackCoef = (float) std::exp (-1.0 / (0.03 * sampleRate));
    releaseCoef = (float) std::exp (-1.0 / (0.4 * sampleRate));
    c150 = (float) std::exp (-2.0 * M_PI * 150.0 / sampleRate);
    c4k = (float) std::exp (-2.0 * M_PI * 4000.0 / sampleRate);
    c1k = (float) std::exp (-2.0 * M_PI * 1000.0 / sampleRate);
    lastCabinet = -2;
    reset();
}

} // namespace amp
