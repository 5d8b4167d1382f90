#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GRIVO_LANES_SSE 1
#else
#define GRIVO_LANES_SSE 0
#endif

// The samples of C channels at one instant as one value, so that a stage
// loop steps every channel's state with the same instructions: one channel
// as plain float and double, two (dual mono) in the lanes of a vector
// register. Each lane's arithmetic is the scalar arithmetic, operation for
// operation, so a channel comes out the same to the bit either way. The
// choices (pick, atLeast, atMost) have the scalar forms' answers for NaN.
namespace amp::lanes
{

// ---- one channel ---------------------------------------------------------

inline float pick (bool m, float a, float b) { return m ? a : b; }
inline bool greater (float a, float b) { return a > b; }
// a if a > b, else b (so b for a NaN a).
inline float atLeast (float a, float b) { return a > b ? a : b; }
// a if a < b, else b.
inline float atMost (float a, float b) { return a < b ? a : b; }
inline double toDouble (float x) { return (double) x; }
inline float toFloat (double x) { return (float) x; }

// ---- two channels --------------------------------------------------------

#if GRIVO_LANES_SSE
struct F2
{
    __m128 v;
    F2() = default;
    F2 (__m128 x) : v (x) {}
    F2 (float x) : v (_mm_set1_ps (x)) {}
    static F2 of (float a, float b) { return _mm_setr_ps (a, b, 0.0f, 0.0f); }
    float operator[] (int i) const { return _mm_cvtss_f32 (i == 0 ? v : _mm_shuffle_ps (v, v, 1)); }
};
struct D2
{
    __m128d v;
    D2() = default;
    D2 (__m128d x) : v (x) {}
    D2 (double x) : v (_mm_set1_pd (x)) {}
    static D2 of (double a, double b) { return _mm_setr_pd (a, b); }
    double operator[] (int i) const { return i == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
};
struct M2
{
    __m128 v;
};

inline F2 operator+ (F2 a, F2 b) { return _mm_add_ps (a.v, b.v); }
inline F2 operator- (F2 a, F2 b) { return _mm_sub_ps (a.v, b.v); }
inline F2 operator* (F2 a, F2 b) { return _mm_mul_ps (a.v, b.v); }
inline F2 operator/ (F2 a, F2 b)
{
    // The unused lanes divide by one, so that they raise no exception.
    const __m128 safe = _mm_movelh_ps (b.v, _mm_set1_ps (1.0f));
    return _mm_div_ps (a.v, safe);
}
inline D2 operator+ (D2 a, D2 b) { return _mm_add_pd (a.v, b.v); }
inline D2 operator- (D2 a, D2 b) { return _mm_sub_pd (a.v, b.v); }
inline D2 operator* (D2 a, D2 b) { return _mm_mul_pd (a.v, b.v); }

inline M2 greater (F2 a, F2 b) { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline F2 pick (M2 m, F2 a, F2 b) { return _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)); }
inline F2 atLeast (F2 a, F2 b) { return _mm_max_ps (a.v, b.v); }
inline F2 atMost (F2 a, F2 b) { return _mm_min_ps (a.v, b.v); }
inline D2 toDouble (F2 x) { return _mm_cvtps_pd (x.v); }
inline F2 toFloat (D2 x) { return _mm_cvtpd_ps (x.v); }
// a's first lane beside b's second.
inline D2 firstOf (D2 a, D2 b) { return _mm_move_sd (b.v, a.v); }
#else
struct F2
{
    float v[2];
    F2() = default;
    F2 (float x) : v { x, x } {}
    static F2 of (float a, float b) { F2 r; r.v[0] = a; r.v[1] = b; return r; }
    float operator[] (int i) const { return v[i]; }
};
struct D2
{
    double v[2];
    D2() = default;
    D2 (double x) : v { x, x } {}
    static D2 of (double a, double b) { D2 r; r.v[0] = a; r.v[1] = b; return r; }
    double operator[] (int i) const { return v[i]; }
};
struct M2
{
    bool v[2];
};

template <typename T, typename Op>
inline T eachLane (T a, T b, Op op)
{
    T r;
    r.v[0] = op (a.v[0], b.v[0]);
    r.v[1] = op (a.v[1], b.v[1]);
    return r;
}
inline F2 operator+ (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return x + y; }); }
inline F2 operator- (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return x - y; }); }
inline F2 operator* (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return x * y; }); }
inline F2 operator/ (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return x / y; }); }
inline D2 operator+ (D2 a, D2 b) { return eachLane (a, b, [] (double x, double y) { return x + y; }); }
inline D2 operator- (D2 a, D2 b) { return eachLane (a, b, [] (double x, double y) { return x - y; }); }
inline D2 operator* (D2 a, D2 b) { return eachLane (a, b, [] (double x, double y) { return x * y; }); }

inline M2 greater (F2 a, F2 b) { return { { a.v[0] > b.v[0], a.v[1] > b.v[1] } }; }
inline F2 pick (M2 m, F2 a, F2 b) { return F2::of (m.v[0] ? a.v[0] : b.v[0], m.v[1] ? a.v[1] : b.v[1]); }
inline F2 atLeast (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return amp::lanes::atLeast (x, y); }); }
inline F2 atMost (F2 a, F2 b) { return eachLane (a, b, [] (float x, float y) { return amp::lanes::atMost (x, y); }); }
inline D2 toDouble (F2 x) { return D2::of (x.v[0], x.v[1]); }
inline F2 toFloat (D2 x) { return F2::of ((float) x.v[0], (float) x.v[1]); }
inline D2 firstOf (D2 a, D2 b) { return D2::of (a.v[0], b.v[1]); }
#endif

// f applied to each channel's value: for what has no vector form (a table
// lookup).
template <typename Fn>
inline float eachValue (float x, Fn&& f) { return f (x); }
template <typename Fn>
inline F2 eachValue (F2 x, Fn&& f) { return F2::of (f (x[0]), f (x[1])); }

// ---- the channel count ---------------------------------------------------

template <std::size_t C>
struct Of;

template <>
struct Of<1>
{
    using F = float;
    using D = double;

    template <typename Get>
    static F floats (Get&& get) { return get (std::size_t { 0 }); }
    template <typename Get>
    static D doubles (Get&& get) { return get (std::size_t { 0 }); }
    template <typename Put>
    static void put (F x, Put&& put) { put (std::size_t { 0 }, x); }
    template <typename Put>
    static void put (D x, Put&& put) { put (std::size_t { 0 }, x); }
};

template <>
struct Of<2>
{
    using F = F2;
    using D = D2;

    template <typename Get>
    static F floats (Get&& get) { return F2::of (get (std::size_t { 0 }), get (std::size_t { 1 })); }
    template <typename Get>
    static D doubles (Get&& get) { return D2::of (get (std::size_t { 0 }), get (std::size_t { 1 })); }
    template <typename Put>
    static void put (F x, Put&& put)
    {
        put (std::size_t { 0 }, x[0]);
        put (std::size_t { 1 }, x[1]);
    }
    template <typename Put>
    static void put (D x, Put&& put)
    {
        put (std::size_t { 0 }, x[0]);
        put (std::size_t { 1 }, x[1]);
    }
};

} // namespace amp::lanes
