// The vectors of one row and what every kernel does with them: loads,
// stores and broadcasts, clamps, the exponential, and the tanh, sigmoid and
// SiLU kernels. Included by KernelsImpl.inl inside the row's namespace.

constexpr int L = GRIVO_SIMD_LANES;
typedef float vf __attribute__ ((vector_size (L * 4)));
typedef int vi __attribute__ ((vector_size (L * 4)));
typedef unsigned vu __attribute__ ((vector_size (L * 4)));
typedef float vfu __attribute__ ((vector_size (L * 4), aligned (4), may_alias));

inline vf load (const float* p) { return *reinterpret_cast<const vfu*> (p); }
inline void store (float* p, vf v) { *reinterpret_cast<vfu*> (p) = v; }
// A broadcast of the value itself: `vf {} + s` would have the compiler add
// +0 first (which turns -0 into +0), one more operation on every weight.
#if GRIVO_SIMD_LANES == 16
inline vf splat (float s) { return (vf) _mm512_set1_ps (s); }
#elif GRIVO_SIMD_LANES == 8
inline vf splat (float s) { return (vf) _mm256_set1_ps (s); }
#else
inline vf splat (float s) { return (vf) _mm_set1_ps (s); }
#endif
inline vf bits (vi v) { return (vf) v; }
inline vi bits (vf v) { return (vi) v; }
// Comparisons keep a NaN: it fails both tests and passes through.
inline vf atMost (vf x, float hi) { return x > hi ? splat (hi) : x; }
inline vf atLeast (vf x, float lo) { return x < lo ? splat (lo) : x; }
// The instruction set's own max and min, one operation each.
#if GRIVO_SIMD_LANES == 16
inline vf maxOf (float lo, vf x) { return (vf) _mm512_max_ps (_mm512_set1_ps (lo), (__m512) x); }
inline vf minOf (float hi, vf x) { return (vf) _mm512_min_ps (_mm512_set1_ps (hi), (__m512) x); }
#elif GRIVO_SIMD_LANES == 8
inline vf maxOf (float lo, vf x) { return (vf) _mm256_max_ps (_mm256_set1_ps (lo), (__m256) x); }
inline vf minOf (float hi, vf x) { return (vf) _mm256_min_ps (_mm256_set1_ps (hi), (__m256) x); }
#else
inline vf maxOf (float lo, vf x) { return (vf) _mm_max_ps (_mm_set1_ps (lo), (__m128) x); }
inline vf minOf (float hi, vf x) { return (vf) _mm_min_ps (_mm_set1_ps (hi), (__m128) x); }
#endif
// (A NaN passes both: the instructions return their second operand when
// either is NaN.)

// y = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 split so that n ln2_hi is exact),
// then e^r - 1 by its series to the eighth power: below a tenth of a float
// step on that interval, so each result is within a few steps of the exact
// value. Needs |y| < 2^22.
struct Reduced
{
    vi n;
    vf em1; // e^r - 1
};

inline Reduced reduce (vf y)
{
    const float magic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const vf t = y * 1.44269504f + magic;
    const vf n = t - magic;
    vf r = y - n * 0.693145751953125f;
    r = r - n * 1.428606765330187e-06f;
    vf p = splat (1.0f / 40320.0f);
    p = p * r + 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    return { bits (t) - 0x4B400000, r + (r * r) * p };
}

// 2^n for a float exponent; unsigned, so a NaN's meaningless n shifts
// without overflow.
inline vf powerOfTwo (vi n) { return (vf) (((vu) (n + 127)) << 23); }

// e^y for any y: the power of two in two halves reaches the overflow to
// infinity and the gradual underflow to zero as a float exponent would.
inline vf exp_v (vf y)
{
    y = atLeast (atMost (y, 89.0f), -104.0f);
    const Reduced a = reduce (y);
    const vi half = a.n >> 1;
    return ((a.em1 + 1.0f) * powerOfTwo (half)) * powerOfTwo (a.n - half);
}

// tanh |x| = e / (e + 2) with e = e^(2|x|) - 1, which keeps its precision
// near zero; the sign is put back last, so tanh(-0) = -0. From |x| = 20 on
// the quotient rounds to 1.
inline vf tanh_v (vf x)
{
    const vi sign = bits (x) & static_cast<int> (0x80000000u);
    const vf y = atMost (bits (bits (x) & 0x7fffffff) * 2.0f, 40.0f);
    const Reduced a = reduce (y);
    const vf scale = powerOfTwo (a.n);
    const vf e = scale * a.em1 + (scale - 1.0f);
    return bits (bits (e / (e + 2.0f)) | sign);
}

inline vf sigmoid_v (vf x) { return 1.0f / (exp_v (-x) + 1.0f); }

inline int minInt (int a, int b) { return a < b ? a : b; }

template <typename F>
void each (float* data, long size, F f)
{
    long i = 0;
    for (; i + L <= size; i += L)
        store (data + i, f (load (data + i)));
    if (i < size)
    {
        float tail[L] = {};
        __builtin_memcpy (tail, data + i, static_cast<unsigned long> (size - i) * sizeof (float));
        store (tail, f (load (tail)));
        __builtin_memcpy (data + i, tail, static_cast<unsigned long> (size - i) * sizeof (float));
    }
}

void tanhKernel (float* data, long size) { each (data, size, [] (vf x) { return tanh_v (x); }); }
void sigmoidKernel (float* data, long size) { each (data, size, [] (vf x) { return sigmoid_v (x); }); }
void siluKernel (float* data, long size) { each (data, size, [] (vf x) { return x * sigmoid_v (x); }); }
