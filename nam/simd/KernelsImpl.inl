// The kernels of one row, written once over GCC/clang vector types of
// GRIVO_SIMD_LANES floats; each kernels_*.cpp includes this with its own
// lane count, namespace and target flags. Everything here has internal
// linkage or lives in the row's own namespace, so no two rows share a symbol.
//
// Every frame and every element goes through the same vector arithmetic,
// whatever its position in a block: short runs are padded, never finished
// by a scalar loop that would round differently.

#include "nam/simd/Kernels.h"

// The instruction set's own min and max: the compiler turns a vector
// select into a compare and a blend. Its functions are always inlined and
// never emitted out of line, so no row's code can reach another row.
#include <immintrin.h>

#ifndef GRIVO_SIMD_LANES
 #error "define GRIVO_SIMD_LANES, GRIVO_SIMD_NAMESPACE, GRIVO_SIMD_ROW and GRIVO_SIMD_NAME first"
#endif

namespace nam::simd::GRIVO_SIMD_NAMESPACE
{
namespace
{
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

// ---------------------------------------------------------------------------

// G vectors of gate rows from row r on: bias plus every column times its
// input, each vector one chain of multiply-adds.
template <int G>
inline void gateRows (const LstmCellData& d, int r, int cols)
{
    vf acc[G];
    for (int g = 0; g < G; ++g)
        acc[g] = load (d.bias + r + g * L);
    const float* column = d.weights + r;
    for (int c = 0; c < cols; ++c, column += d.rows)
    {
        const vf x = splat (d.xh[c]);
        for (int g = 0; g < G; ++g)
            acc[g] += load (column + g * L) * x;
    }
    for (int g = 0; g < G; ++g)
        store (d.gates + r + g * L, acc[g]);
}

// As many chains per pass over the columns as the registers hold beside the
// operands, and passes of equal size: a short last pass would have too few
// chains in flight to hide the latency of the multiply-add.
constexpr int kMaxGateVectors = L == 16 ? 16 : 12;

template <int G>
void gatePass (const LstmCellData& d, int r, int vectors, int cols)
{
    if constexpr (G > 1)
        if (vectors < G)
            return gatePass<G - 1> (d, r, vectors, cols);
    gateRows<G> (d, r, cols);
}

inline vf laneIndex()
{
    vf v {};
    for (int i = 0; i < L; ++i)
        v[i] = static_cast<float> (i);
    return v;
}

// The cell's own activations, leaner than the shared ones above: a gate
// never needs e^y beyond [-87, 88], where a sigmoid is already 0 or 1 to
// within 1e-38, so one power of two suffices; the clamps are single min and
// max steps; and a gate times a tanh takes one division for both. A slow
// memory sums the cell's per-frame error over thousands of frames, so each
// value stays within a few float steps of the exact one.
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

// e^(k x) for k x in [-87, 88], as 2^n (1 + m) with m = e^r - 1 by a
// polynomial of the sixth degree fitted over |r| <= ln 2 / 2 (within 1e-8
// of e^r there). k is 1, -1 or 2, folded into the reduction's constants:
// scaling by a sign or a power of two commutes with rounding, so this
// takes no operation for the sign or the doubling and gives e^y bit for
// bit as for y = k x. The result is kept as k 2^n and m / k, whose product
// is 2^n m.
struct Power
{
    vf scale; // k 2^n
    vf m;     // m / k
};

template <int k>
inline Power power (vf x)
{
    static_assert (k == 1 || k == -1 || k == 2);
    constexpr float K = static_cast<float> (k);
    const float magic = 12582912.0f;
    const vf t = x * (K * 1.44269504f) + magic;
    const vf n = t - magic;
    vf r = x - n * (0.693145751953125f / K);
    r = r - n * (1.428606765330187e-06f / K);
    vf p = splat (0.00139261761199f * K * K * K * K * K);
    p = p * r + 0.00836317307451f * K * K * K * K;
    p = p * r + 0.0416665546621f * K * K * K;
    p = p * r + 0.166665770256f * K * K;
    p = p * r + 0.5f * K;
    // k 2^n from the exponent field: one more for the doubling, and for -1
    // a carry into the sign bit.
    constexpr int bias = 127 + (k == 2 ? 1 : 0) + (k == -1 ? 256 : 0);
    return { (vf) (((vu) (bits (t) - (0x4B400000 - bias))) << 23), r + (r * r) * p };
}

// 1 + e^-x: a sigmoid's denominator.
inline vf sigmoidDenominator (vf x)
{
    const Power e = power<-1> (maxOf (-88.0f, minOf (87.0f, x)));
    return e.scale * e.m + (1.0f - e.scale);
}

// A gate 1 / d times tanh x: tanh x = E / (E + 2) with E = e^(2x) - 1,
// which keeps its precision near zero on either side (below zero E + 2
// lies in (1, 2]), so the product is E / (d (E + 2)); no sign to take
// off and put back. The clamps at -43.5 and 20 lie far out where tanh is
// already -1 or 1 in float. A d so large that the product overflows
// leaves 0, within 1e-21 of the exact value.
inline vf gatedTanh (vf x, vf d)
{
    const Power e = power<2> (maxOf (-43.5f, minOf (20.0f, x)));
    const vf E = e.scale * e.m + (e.scale * 0.5f - 1.0f);
    return E / (d * (E + 2.0f));
}

// A unit vector's cell update in two halves. The first takes its four
// gates' sums to what the cell update needs of them; its exponentials are
// independent of each other and of every other unit vector's. The second
// needs the first's results and the old cell state, and chains its
// exponential behind the new cell state. Run as two passes over all unit
// vectors, the processor finds the first half's work side by side instead
// of waiting on one vector's chain after another.
//
// The forget gate f = e / (e + 1), e = e^z, enters as 1 - f = 1 / (e + 1),
// computed directly: a slow memory (f near 1) carries the cell state over
// thousands of frames, and 1 - f taken from a float f near 1 is off by up
// to half a float step of 1, a relative error near 1e-4 of a small 1 - f,
// which the cell state integrates into a drift of the same size. Where f
// is below one half, f itself (e (1 - f)) is the precise one.
struct GateTerms
{
    vf lost;        // 1 - f
    vf kept;        // f
    vf gain;        // i tanh g
    vf output;      // 1 / o
};

inline GateTerms gateTerms (vf input, vf forgetSum, vf candidate, vf output)
{
    const Power forget = power<1> (minOf (88.0f, maxOf (-87.0f, forgetSum)));
    const vf e = forget.scale * forget.m + forget.scale;
    const vf lost = 1.0f / (e + 1.0f);
    return { lost, e * lost, gatedTanh (candidate, sigmoidDenominator (input)), sigmoidDenominator (output) };
}

// The new cell state in place and the new hidden state; lanes from `valid`
// on are kept at zero.
inline vf cellStep (const GateTerms& t, float* cell, int valid)
{
    const vf old = load (cell);
    vf c = t.lost < 0.5f ? old + (t.gain - t.lost * old) : t.kept * old + t.gain;
    vf h = gatedTanh (c, t.output);
    if (valid < L)
    {
        const vf inside = splat (static_cast<float> (valid));
        const vf lanes = laneIndex();
        c = lanes < inside ? c : splat (0.0f);
        h = lanes < inside ? h : splat (0.0f);
    }
    store (cell, c);
    return h;
}

inline vf cellUpdate (vf input, vf forgetSum, vf candidate, vf output, float* cell, int valid)
{
    return cellStep (gateTerms (input, forgetSum, candidate, output), cell, valid);
}

#if GRIVO_SIMD_LANES == 16
inline vf broadcast (const float* p) { return (vf) _mm512_set1_ps (*p); }
#elif GRIVO_SIMD_LANES == 8
inline vf broadcast (const float* p) { return (vf) _mm256_broadcast_ss (p); }
#else
inline vf broadcast (const float* p) { return (vf) _mm_load1_ps (p); }
#endif

// By unit vector: G unit vectors from unit vector b on, their 4 G gate
// vectors one chain of multiply-adds each, then their gate terms, which
// replace the sums in the gates' buffer (a unit vector's four vectors there
// hold lost, kept, gain and output).
template <int G>
inline void unitGroup (const LstmCellData& d, int b, int cols)
{
    vf acc[4 * G];
    const int r = b * 4 * L;
    for (int k = 0; k < 4 * G; ++k)
        acc[k] = load (d.bias + r + k * L);
    const float* column = d.weights + r;
    for (int c = 0; c < cols; ++c, column += d.rows)
    {
        const vf x = broadcast (d.xh + c);
        for (int k = 0; k < 4 * G; ++k)
            acc[k] += load (column + k * L) * x;
    }
    // Unrolled, so that the sums stay in registers: a loop over them would
    // keep them in memory, stored on every column.
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
    {
        const GateTerms t = gateTerms (acc[4 * g], acc[4 * g + 1], acc[4 * g + 2], acc[4 * g + 3]);
        float* out = d.gates + r + 4 * g * L;
        store (out, t.lost);
        store (out + L, t.kept);
        store (out + 2 * L, t.gain);
        store (out + 3 * L, t.output);
    }
}

// Unit vectors per group: as many gate chains as the registers hold beside
// the operands, in groups whose sizes differ by one at most (a short last
// group has too few chains to hide the multiply-add's latency).
constexpr int kMaxUnitGroup = 3;

template <int G>
void unitPass (const LstmCellData& d, int b, int count, int cols)
{
    if constexpr (G > 1)
        if (count < G)
            return unitPass<G - 1> (d, b, count, cols);
    unitGroup<G> (d, b, cols);
}

void lstmByUnitVector (const LstmCellData& d)
{
    const int H = d.hidden_size, cols = d.input_size + d.hidden_size;
    const int vectors = (H + L - 1) / L;
    const int groups = (vectors + kMaxUnitGroup - 1) / kMaxUnitGroup;
    for (int g = 0, b = 0; g < groups; ++g)
    {
        const int count = vectors / groups + (g < vectors % groups ? 1 : 0);
        unitPass<kMaxUnitGroup> (d, b, count, cols);
        b += count;
    }
    // Every gate has read the old hidden state: it may be overwritten now.
    float* hidden = d.xh + d.input_size;
    for (int v = 0; v < vectors; ++v)
    {
        const float* t = d.gates + v * 4 * L;
        store (hidden + v * L, cellStep ({ load (t), load (t + L), load (t + 2 * L), load (t + 3 * L) }, d.cell + v * L, H - v * L));
    }
}

// By gate: every gate's sums first, then the states a unit vector at a time.
void lstmByGate (const LstmCellData& d)
{
    const int H = d.hidden_size, cols = d.input_size + d.hidden_size;
    const int vectors = d.rows / L;
    const int passes = (vectors + kMaxGateVectors - 1) / kMaxGateVectors;
    const int perPass = (vectors + passes - 1) / passes;
    for (int v = 0; v < vectors; v += perPass)
        gatePass<kMaxGateVectors> (d, v * L, minInt (perPass, vectors - v), cols);

    // A gate's block starts at any row, so its last vector may run into the
    // next gate; those lanes are kept at zero in the cell and hidden state.
    float* hidden = d.xh + d.input_size;
    for (int j = 0; j < H; j += L)
        store (hidden + j,
               cellUpdate (load (d.gates + j), load (d.gates + H + j), load (d.gates + 2 * H + j), load (d.gates + 3 * H + j), d.cell + j, H - j));
}

// AVX-512 steps a cell of 40 units fastest by gate: by unit vector it would
// pad each gate to 48 rows. With eight lanes or fewer the overlap wins.
constexpr bool kByUnitVector = L <= 8;

void lstmCellKernel (const LstmCellData& d)
{
    if constexpr (kByUnitVector)
        lstmByUnitVector (d);
    else
        lstmByGate (d);
}

// A whole block in the kernel: a frame's inputs, its cells and its head
// follow each other without a call or a copy through the model's own
// buffers, and the head's dot products run in whole vectors.
inline float sumOfLanes (vf v)
{
    float lanes[L];
    store (lanes, v);
    float sum = lanes[0];
    for (int i = 1; i < L; ++i)
        sum += lanes[i];
    return sum;
}

void lstmFramesKernel (const LstmCellData* cells, int count, const LstmHead& head, const float* const* input, float* const* output, int frames)
{
    const LstmCellData& first = cells[0];
    const LstmCellData& last = cells[count - 1];
    const float* hidden = last.xh + last.input_size;
    for (int t = 0; t < frames; ++t)
    {
        for (int k = 0; k < first.input_size; ++k)
            first.xh[k] = input[k][t];
        lstmCellKernel (first);
        for (int i = 1; i < count; ++i)
        {
            const LstmCellData& below = cells[i - 1];
            __builtin_memcpy (cells[i].xh, below.xh + below.input_size, static_cast<unsigned long> (below.hidden_size) * sizeof (float));
            lstmCellKernel (cells[i]);
        }
        for (int r = 0; r < head.outputs; ++r)
        {
            const float* w = head.weights + static_cast<long> (r) * head.stride;
            vf even = load (w) * load (hidden), odd = splat (0.0f);
            for (int j = L; j < head.stride; j += 2 * L)
            {
                odd += load (w + j) * load (hidden + j);
                if (j + L < head.stride)
                    even += load (w + j + L) * load (hidden + j + L);
            }
            output[r][t] = sumOfLanes (even + odd) + head.bias[r];
        }
    }
}

// ---------------------------------------------------------------------------

// n frames of each channel's row into its ring at pos, and into the mirror
// where they land in its first `mirror` frames.
void writeRings (float* rings, int ringStride, int mask, int pos, const float* rows, int rowStride, int channels, int n, int mirror)
{
    const int size = mask + 1;
    const int first = minInt (n, size - pos), second = n - first;
    for (int c = 0; c < channels; ++c)
    {
        float* ring = rings + static_cast<long> (c) * ringStride;
        const float* src = rows + static_cast<long> (c) * rowStride;
        __builtin_memcpy (ring + pos, src, static_cast<unsigned long> (first) * sizeof (float));
        if (pos < mirror)
            __builtin_memcpy (ring + size + pos, src, static_cast<unsigned long> (minInt (first, mirror - pos)) * sizeof (float));
        if (second > 0)
        {
            __builtin_memcpy (ring, src + first, static_cast<unsigned long> (second) * sizeof (float));
            __builtin_memcpy (ring + size, src + first, static_cast<unsigned long> (minInt (second, mirror)) * sizeof (float));
        }
    }
}

// Vectors of frames per block: as many accumulators as the registers hold
// beside the operands (16 vector registers below AVX-512, 32 with it).
template <int C>
constexpr int blockVectors()
{
    return L == 16 ? (C == 8 ? 2 : 4) : (C == 8 ? 1 : 2);
}

template <int C, int K>
void a2Layer (A2State& s, const A2Layer& layer, int pos, int frames)
{
    constexpr int U = blockVectors<C>();
    constexpr float slope = 0.01f;
    const int S = s.stride;
    int offsets[K];
    for (int k = 0; k < K; ++k)
        offsets[k] = (pos - layer.dilation * (K - 1 - k)) & layer.ring_mask;

    for (int b = 0; b < frames; b += U * L)
    {
        vf z[C][U];
        for (int i = 0; i < C; ++i)
            for (int u = 0; u < U; ++u)
                z[i][u] = splat (layer.conv_bias[i]);
        // Each tap: the C x C weights times the run of C input frames.
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < C; ++j)
            {
                const float* src = layer.history + static_cast<long> (j) * layer.ring_stride + offsets[k] + b;
                vf x[U];
                for (int u = 0; u < U; ++u)
                    x[u] = load (src + u * L);
                const float* w = layer.conv_weight + (k * C + j) * C;
                for (int i = 0; i < C; ++i)
                {
                    const vf wi = splat (w[i]);
                    for (int u = 0; u < U; ++u)
                        z[i][u] += wi * x[u];
                }
            }
        // The input mix-in, the leaky rectifier, and the sum for the head.
        for (int u = 0; u < U; ++u)
        {
            const vf cond = load (s.input + b + u * L);
            for (int i = 0; i < C; ++i)
            {
                vf v = z[i][u] + cond * layer.mixin_weight[i];
                v = v >= 0.0f ? v : v * slope;
                z[i][u] = v;
                float* h = s.head_sum + i * S + b + u * L;
                store (h, load (h) + v);
            }
        }
        // The 1x1 mix back into the residual, in two partial sums.
        for (int i = 0; i < C; ++i)
            for (int u = 0; u < U; ++u)
            {
                vf even = z[0][u] * layer.layer1x1_weight[i];
                vf odd = C > 1 ? z[1][u] * layer.layer1x1_weight[C + i] : splat (0.0f);
                for (int j = 2; j < C; ++j)
                {
                    if (j % 2 == 0)
                        even += z[j][u] * layer.layer1x1_weight[j * C + i];
                    else
                        odd += z[j][u] * layer.layer1x1_weight[j * C + i];
                }
                float* r = s.residual + i * S + b + u * L;
                store (r, (load (r) + (even + odd)) + layer.layer1x1_bias[i]);
            }
    }
}

template <int C>
void a2Piece (A2State& s, const float* x, float* y, int n)
{
    constexpr int B = blockVectors<C>() * L;
    const int S = s.stride;
    const int frames = (n + B - 1) / B * B;
    for (int t = 0; t < n; ++t)
        s.input[t] = x[t];
    for (int t = n; t < frames; ++t)
        s.input[t] = 0.0f;
    for (int c = 0; c < C; ++c)
        for (int t = 0; t < frames; t += L)
        {
            store (s.residual + c * S + t, load (s.input + t) * s.rechannel_weight[c]);
            store (s.head_sum + c * S + t, splat (0.0f));
        }

    for (A2Layer& layer : s.layers)
    {
        const int pos = layer.write_pos;
        writeRings (layer.history, layer.ring_stride, layer.ring_mask, pos, s.residual, S, C, n, S);
        layer.write_pos = (pos + n) & layer.ring_mask;
        if (layer.kernel_size == 6)
            a2Layer<C, 6> (s, layer, pos, frames);
        else
            a2Layer<C, 15> (s, layer, pos, frames);
    }

    const int pos = s.head_write_pos;
    writeRings (s.head_history, s.head_ring_stride, s.head_ring_mask, pos, s.head_sum, S, C, n, S);
    s.head_write_pos = (pos + n) & s.head_ring_mask;
    for (int t = 0; t < frames; t += L)
    {
        // Four partial sums over the taps keep four chains in flight.
        vf part[4] = { splat (s.head_bias), splat (0.0f), splat (0.0f), splat (0.0f) };
        for (int k = 0; k < kA2HeadTaps; ++k)
        {
            const int offset = (pos - (kA2HeadTaps - 1) + k) & s.head_ring_mask;
            for (int j = 0; j < C; ++j)
                part[k % 4] += load (s.head_history + static_cast<long> (j) * s.head_ring_stride + offset + t) * s.head_weight[k * C + j];
        }
        store (s.output + t, ((part[0] + part[1]) + (part[2] + part[3])) * s.head_scale);
    }
    for (int t = 0; t < n; ++t)
        y[t] = s.output[t];
}

void a2Piece3 (A2State& s, const float* x, float* y, int n) { a2Piece<3> (s, x, y, n); }
void a2Piece8 (A2State& s, const float* x, float* y, int n) { a2Piece<8> (s, x, y, n); }

// ---------------------------------------------------------------------------

// The usual two-array shape. A layer goes through its block a tile of
// frames at a time: the dilated convolution with the bias and the input
// mix-in into a scratch tile (output rows in groups, each group's
// accumulators held in registers over all taps and inputs), the activation
// over the tile, then the 1x1 back into the residual, again in row groups.
// The channel count is a template parameter, so every loop over channels
// and taps has a fixed trip count.

template <int N>
struct Count
{
    static constexpr int value = N;
};

// Rows in groups of at most Gmax accumulator rows, sizes differing by one at
// most: a short last group would have too few chains in flight.
template <int Rows, int Done, int Gmax, typename Tile>
inline void eachGroup (Tile&& tile)
{
    constexpr int left = Rows - Done;
    constexpr int groups = (left + Gmax - 1) / Gmax;
    constexpr int G = (left + groups - 1) / groups;
    tile (Count<G> {}, Done);
    if constexpr (Done + G < Rows)
        eachGroup<Rows, Done + G, Gmax> (tile);
}

// Vectors of frames per tile: enough accumulator chains for the
// multiply-add's latency with few rows, and room beside them in the
// registers (16 below AVX-512, 32 with it) for many.
template <int C>
constexpr int tileVectors()
{
    return C > (L == 16 ? 4 : 2) ? 2 : 4;
}
constexpr int kMaxGroupRows = L == 16 ? 12 : 6;

template <int C, int G, int U>
inline void mixTile (const DilatedLayer& layer, const float* a, float* residual, long rowStride, int i0)
{
    constexpr int W = U * L;
    vf acc[G][U];
    for (int g = 0; g < G; ++g)
        for (int u = 0; u < U; ++u)
            acc[g][u] = load (residual + (i0 + g) * rowStride + u * L) + layer.layer1x1_bias[i0 + g];
    const float* w = layer.layer1x1_weight + i0;
    for (int j = 0; j < C; ++j, w += C)
    {
        vf x[U];
        for (int u = 0; u < U; ++u)
            x[u] = load (a + j * W + u * L);
        for (int g = 0; g < G; ++g)
        {
            const vf wg = splat (w[g]);
            for (int u = 0; u < U; ++u)
                acc[g][u] += wg * x[u];
        }
    }
    for (int g = 0; g < G; ++g)
        for (int u = 0; u < U; ++u)
            store (residual + (i0 + g) * rowStride + u * L, acc[g][u]);
}

// A quotient without the divider, whose throughput (one vector in several
// cycles) held the layers' activations back: the processor's reciprocal
// estimate, one Newton step, and a last correction of the quotient itself,
// within a float step or so of the division. d must be finite and
// positive, and a normal float's reciprocal.
#if GRIVO_SIMD_LANES == 16
inline vf reciprocalEstimate (vf d) { return (vf) _mm512_rcp14_ps ((__m512) d); }
#elif GRIVO_SIMD_LANES == 8
inline vf reciprocalEstimate (vf d) { return (vf) _mm256_rcp_ps ((__m256) d); }
#else
inline vf reciprocalEstimate (vf d) { return (vf) _mm_rcp_ps ((__m128) d); }
#endif

inline vf quotient (vf n, vf d)
{
    vf r = reciprocalEstimate (d);
    r = r + r * (1.0f - d * r);
    const vf q = n * r;
    return q + r * (n - d * q);
}

// tanh x as the 13/6-degree rational interpolant of Eigen's fast tanh, a
// couple of float steps from the exact value: about two thirds of the
// operations of tanh_v, which a layer of few channels takes as many of as
// multiply-adds. The input is clamped where the interpolant reaches 1
// (a little further with fused multiply-adds) by the instruction set's own
// min and max, one operation each, which let a NaN through to stay NaN.
// Near zero the quotient is x to within a float step, so small inputs need
// no compare and blend of their own.
inline vf tanhRational (vf x)
{
    constexpr float clamp = L == 4 ? 7.90531110763549805f : 7.99881172180175781f;
    const vf c = maxOf (-clamp, minOf (clamp, x));
    const vf x2 = c * c;
    // Both polynomials divided by the denominator's leading coefficient, so
    // that its first step is an addition.
    vf p = x2 * -2.3039842572442238e-10f + 1.6692458936459992e-07f;
    p = x2 * p + -7.18098163170263e-05f;
    p = x2 * p + 0.042747850656990875f;
    p = x2 * p + 12.399014801750273f;
    p = x2 * p + 531.8234628788247f;
    p = x2 * p + 4083.8641988214113f;
    p = c * p;
    vf q = x2 + 98.92249135429026f;
    q = x2 * q + 1893.1097353750383f;
    q = x2 * q + 4083.86472176871f;
    return p / q;
}

// 1 / (e^-x + 1), the exponent held below 80 so that the denominator's
// reciprocal stays a normal float (beyond, the sigmoid is below 2e-35).
inline vf sigmoidByReciprocal (vf x)
{
    const vf e = exp_v (atMost (-x, 80.0f));
    return quotient (splat (1.0f), e + 1.0f);
}

// The sigmoid as 1/2 + tanh (x / 2) / 2, about half the operations of the
// exponential and its quotient: a gated layer takes one per gate value. It
// is within 2e-7 of the exact value everywhere, though not in relative
// terms far out on the negative side, where it gives about 9e-8 instead of
// the vanishing exact value; so SiLU, which multiplies the sigmoid by its
// input there, keeps the quotient.
inline vf sigmoidByTanh (vf x) { return tanhRational (x * 0.5f) * 0.5f + 0.5f; }

// The layers' activations: value for value those of the shared activation
// objects, but for tanh (the interpolant above), sigmoid (through that
// tanh, within 2e-7) and SiLU (whose quotient comes from the reciprocal),
// within a few float steps of them;
// f takes a vector and the channel it belongs to.
template <typename F>
inline void withActivation (const DilatedActivationData& a, F&& f)
{
    switch (a.type)
    {
        case activations::ActivationType::Tanh: f ([] (vf x, int) { return tanhRational (x); }); break;
        case activations::ActivationType::Hardtanh: f ([] (vf x, int) { return x < -1.0f ? splat (-1.0f) : (x > 1.0f ? splat (1.0f) : x); }); break;
        case activations::ActivationType::Fasttanh:
            f ([] (vf x, int) {
                const vf ax = x < 0.0f ? -x : x;
                const vf x2 = x * x;
                const vf inner = x + 0.8146427f * x * ax;
                const vf absInner = inner < 0.0f ? -inner : inner;
                return x * (2.4555075f + 2.4555075f * ax + (0.89322984f + 0.82122666f * ax) * x2) / (2.4450665f + (2.4450665f + x2) * absInner);
            });
            break;
        case activations::ActivationType::ReLU: f ([] (vf x, int) { return x > 0.0f ? x : splat (0.0f); }); break;
        case activations::ActivationType::LeakyReLU:
        {
            const float slope = a.slope;
            f ([slope] (vf x, int) { return x > 0.0f ? x : x * slope; });
            break;
        }
        case activations::ActivationType::PReLU:
        {
            const float* slopes = a.slopes;
            f ([slopes] (vf x, int channel) { return x > 0.0f ? x : x * slopes[channel]; });
            break;
        }
        case activations::ActivationType::Sigmoid: f ([] (vf x, int) { return sigmoidByTanh (x); }); break;
        case activations::ActivationType::SiLU: f ([] (vf x, int) { return x * sigmoidByReciprocal (x); }); break;
        case activations::ActivationType::Hardswish:
            f ([] (vf x, int) {
                const vf t = x + 3.0f;
                return t < 0.0f ? (x * 0.0f) * 0.16666667f : ((t < 6.0f ? t : splat (6.0f)) * x) * 0.16666667f;
            });
            break;
        case activations::ActivationType::LeakyHardtanh:
        {
            const float lo = a.min_val, hi = a.max_val, loSlope = a.min_slope, hiSlope = a.max_slope;
            f ([=] (vf x, int) { return x < lo ? (x - lo) * loSlope + lo : (x > hi ? (x - hi) * hiSlope + hi : x); });
            break;
        }
        case activations::ActivationType::Softsign: f ([] (vf x, int) { return x / ((x < 0.0f ? -x : x) + 1.0f); }); break;
    }
}

// With `Tanh`, the tile's sums go through the layer's tanh while still in
// registers, side by side, and into the head sum; without, they are stored
// for the activation pass.
template <int CIN, int M, int G, int U, bool Tanh>
inline void convTile (const DilatedLayer& layer, const float* const* taps, long rowStride, const float* cond, int i0, float* z, float* head, long headStride)
{
    constexpr int W = U * L;
    vf acc[G][U];
    for (int g = 0; g < G; ++g)
    {
        const float bias = layer.conv_bias[i0 + g], mix = layer.mixin_weight[i0 + g];
        for (int u = 0; u < U; ++u)
            acc[g][u] = load (cond + u * L) * mix + bias;
    }
    for (int k = 0; k < 3; ++k)
    {
        const float* src = taps[k];
        const float* w = layer.conv_weight + k * CIN * M + i0;
        for (int j = 0; j < CIN; ++j, src += rowStride, w += M)
        {
            vf x[U];
            for (int u = 0; u < U; ++u)
                x[u] = load (src + u * L);
            for (int g = 0; g < G; ++g)
            {
                const vf wg = splat (w[g]);
                for (int u = 0; u < U; ++u)
                    acc[g][u] += wg * x[u];
            }
        }
    }
    if constexpr (Tanh)
        for (int g = 0; g < G; ++g)
            for (int u = 0; u < U; ++u)
            {
                const vf v = tanhRational (acc[g][u]);
                store (z + (i0 + g) * W + u * L, v);
                float* h = head + (i0 + g) * headStride + u * L;
                store (h, load (h) + v);
            }
    else
        for (int g = 0; g < G; ++g)
            for (int u = 0; u < U; ++u)
                store (z + (i0 + g) * W + u * L, acc[g][u]);
}

// A whole tanh layer of few enough channels that all its sums fit the
// registers: the convolution, the tanh and the head sum as convTile's, then
// the 1x1 straight from the registers into the residual.
template <int C, int U>
inline void tanhLayerTile (const DilatedLayer& layer, const float* const* taps, long rowStride, const float* cond, float* head, float* residual,
                           long stride)
{
    vf acc[C][U];
    for (int g = 0; g < C; ++g)
    {
        const float bias = layer.conv_bias[g], mix = layer.mixin_weight[g];
        for (int u = 0; u < U; ++u)
            acc[g][u] = load (cond + u * L) * mix + bias;
    }
    for (int k = 0; k < 3; ++k)
    {
        const float* src = taps[k];
        const float* w = layer.conv_weight + k * C * C;
        for (int j = 0; j < C; ++j, src += rowStride, w += C)
        {
            vf x[U];
            for (int u = 0; u < U; ++u)
                x[u] = load (src + u * L);
            for (int g = 0; g < C; ++g)
            {
                const vf wg = splat (w[g]);
                for (int u = 0; u < U; ++u)
                    acc[g][u] += wg * x[u];
            }
        }
    }
    for (int g = 0; g < C; ++g)
        for (int u = 0; u < U; ++u)
        {
            acc[g][u] = tanhRational (acc[g][u]);
            float* h = head + g * stride + u * L;
            store (h, load (h) + acc[g][u]);
        }
    if (! layer.residual)
        return;
    for (int i = 0; i < C; ++i)
    {
        vf r[U];
        for (int u = 0; u < U; ++u)
            r[u] = load (residual + i * stride + u * L) + layer.layer1x1_bias[i];
        for (int j = 0; j < C; ++j)
        {
            const vf w = splat (layer.layer1x1_weight[j * C + i]);
            for (int u = 0; u < U; ++u)
                r[u] += w * acc[j][u];
        }
        for (int u = 0; u < U; ++u)
            store (residual + i * stride + u * L, r[u]);
    }
}

// `rows` rows of `width` frames in place.
inline void activateRows (const DilatedActivationData& a, float* z, int rows, int width)
{
    withActivation (a, [z, rows, width] (auto f) {
        // Locals, not the closure's members: every store may alias those.
        float* const data = z;
        const int n = rows, w = width;
        for (int i = 0; i < n; ++i)
            for (int t = 0; t < w; t += 2 * L)
            {
                const vf a0 = f (load (data + i * w + t), i), a1 = f (load (data + i * w + t + L), i);
                store (data + i * w + t, a0);
                store (data + i * w + t + L, a1);
            }
    });
}

// The usual gate, tanh of the first rows times the sigmoid of the second,
// in one pass over the tile that also adds the product to the head sum.
inline void tanhSigmoidGate (float* z, int rows, int width, float* head, long headStride)
{
    for (int i = 0; i < rows; ++i)
        for (int t = 0; t < width; t += L)
        {
            const vf v = tanhRational (load (z + i * width + t)) * sigmoidByTanh (load (z + (rows + i) * width + t));
            store (z + i * width + t, v);
            float* h = head + i * headStride + t;
            store (h, load (h) + v);
        }
}

template <int C>
void dilatedLayer (DilatedState& s, DilatedArray& array, const DilatedLayer& layer, int pos, int frames)
{
    constexpr int U = tileVectors<C>();
    constexpr int W = U * L;
    const long S = s.stride, RS = layer.ring_stride;
    int offsets[3];
    for (int k = 0; k < 3; ++k)
        offsets[k] = (pos - layer.dilation * (2 - k)) & layer.ring_mask;
    float* z = s.scratch;
    for (int b = 0; b < frames; b += W)
    {
        const float* taps[3] = { layer.history + offsets[0] + b, layer.history + offsets[1] + b, layer.history + offsets[2] + b };
        const float* cond = s.input + b;
        float* head = array.head_sum + b;
        if constexpr (C <= kMaxGroupRows)
            if (! layer.gated && layer.primary.type == activations::ActivationType::Tanh)
            {
                tanhLayerTile<C, U> (layer, taps, RS, cond, head, array.residual + b, S);
                continue;
            }
        const bool tanhGate = layer.gated && layer.primary.type == activations::ActivationType::Tanh
                              && layer.secondary.type == activations::ActivationType::Sigmoid;
        if (layer.gated)
        {
            eachGroup<2 * C, 0, kMaxGroupRows> (
                [&] (auto g, int i0) { convTile<C, 2 * C, decltype (g)::value, U, false> (layer, taps, RS, cond, i0, z, head, S); });
            if (tanhGate)
                tanhSigmoidGate (z, C, W, head, S);
            else
            {
                activateRows (layer.primary, z, C, W);
                activateRows (layer.secondary, z + C * W, C, W);
                for (int i = 0; i < C * W; i += L)
                    store (z + i, load (z + i) * load (z + C * W + i));
            }
        }
        else if (layer.primary.type == activations::ActivationType::Tanh)
            eachGroup<C, 0, kMaxGroupRows> ([&] (auto g, int i0) { convTile<C, C, decltype (g)::value, U, true> (layer, taps, RS, cond, i0, z, head, S); });
        else
        {
            eachGroup<C, 0, kMaxGroupRows> ([&] (auto g, int i0) { convTile<C, C, decltype (g)::value, U, false> (layer, taps, RS, cond, i0, z, head, S); });
            activateRows (layer.primary, z, C, W);
        }
        if (! tanhGate && (layer.gated || layer.primary.type != activations::ActivationType::Tanh))
            for (int i = 0; i < C; ++i)
                for (int t = 0; t < W; t += L)
                {
                    float* h = head + i * S + t;
                    store (h, load (h) + load (z + i * W + t));
                }
        if (layer.residual)
            eachGroup<C, 0, kMaxGroupRows> ([&] (auto g, int i0) { mixTile<C, decltype (g)::value, U> (layer, z, array.residual + b, S, i0); });
    }
}

template <int C>
void dilatedLayers (DilatedState& s, DilatedArray& array, int n, int frames)
{
    for (DilatedLayer& layer : array.layers)
    {
        const int pos = layer.write_pos;
        writeRings (layer.history, layer.ring_stride, layer.ring_mask, pos, array.residual, s.stride, C, n, s.stride);
        layer.write_pos = (pos + n) & layer.ring_mask;
        dilatedLayer<C> (s, array, layer, pos, frames);
    }
}

void runDilatedArray (DilatedState& s, DilatedArray& array, int n, int frames)
{
    switch (array.channels)
    {
        case 2: dilatedLayers<2> (s, array, n, frames); break;
        case 4: dilatedLayers<4> (s, array, n, frames); break;
        case 6: dilatedLayers<6> (s, array, n, frames); break;
        case 8: dilatedLayers<8> (s, array, n, frames); break;
        case 12: dilatedLayers<12> (s, array, n, frames); break;
        case 16: dilatedLayers<16> (s, array, n, frames); break;
        default: break;
    }
}

// out row o = bias[o] (0 without) + the sum over inputs i of w[i][o] times
// input row i, planar rows `stride` apart, four vectors of frames at a time.
void pointwise (const float* in, int inputs, const float* w, const float* bias, float* out, int outputs, long stride, int frames)
{
    for (int o = 0; o < outputs; ++o)
        for (int t = 0; t < frames; t += 4 * L)
        {
            vf acc[4];
            for (int u = 0; u < 4; ++u)
                acc[u] = splat (bias != nullptr ? bias[o] : 0.0f);
            for (int i = 0; i < inputs; ++i)
            {
                const vf wi = splat (w[i * outputs + o]);
                for (int u = 0; u < 4; ++u)
                    acc[u] += wi * load (in + i * stride + t + u * L);
            }
            for (int u = 0; u < 4; ++u)
                store (out + o * stride + t + u * L, acc[u]);
        }
}

void dilatedPiece (DilatedState& s, const float* x, float* y, int n)
{
    const int frames = (n + kA2BlockFrames - 1) / kA2BlockFrames * kA2BlockFrames;
    const long S = s.stride;
    for (int t = 0; t < n; ++t)
        s.input[t] = x[t];
    for (int t = n; t < frames; ++t)
        s.input[t] = 0.0f;
    DilatedArray& first = s.arrays[0];
    DilatedArray& second = s.arrays[1];
    pointwise (s.input, 1, first.rechannel_weight, nullptr, first.residual, first.channels, S, frames);
    for (int c = 0; c < first.channels; ++c)
        for (int t = 0; t < frames; t += L)
            store (first.head_sum + c * S + t, splat (0.0f));
    runDilatedArray (s, first, n, frames);
    // The second array's input is the first's output, and its head sum
    // starts from the first's head.
    pointwise (first.residual, first.channels, second.rechannel_weight, nullptr, second.residual, second.channels, S, frames);
    pointwise (first.head_sum, first.channels, first.head_weight, first.head_bias, second.head_sum, first.head_outputs, S, frames);
    runDilatedArray (s, second, n, frames);
    pointwise (second.head_sum, second.channels, second.head_weight, second.head_bias, s.output, 1, S, frames);
    for (int t = 0; t < n; ++t)
        y[t] = s.output[t] * s.head_scale;
}

// ---------------------------------------------------------------------------

double multiplyAddLoop (long rounds, float* sink)
{
    constexpr int chains = 12;
    vf acc[chains];
    for (int c = 0; c < chains; ++c)
        acc[c] = splat (0.001f * static_cast<float> (c));
    const vf m = splat (0.9999f), a = splat (0.0001f);
    for (long r = 0; r < rounds; ++r)
        for (int c = 0; c < chains; ++c)
            acc[c] = acc[c] * m + a;
    vf sum = acc[0];
    for (int c = 1; c < chains; ++c)
        sum += acc[c];
    *sink = sum[0];
    return static_cast<double> (rounds) * chains * L;
}
} // namespace

extern const Kernels kRow;
const Kernels kRow { Row::GRIVO_SIMD_ROW, GRIVO_SIMD_NAME, L,        tanhKernel, sigmoidKernel, siluKernel,      lstmCellKernel,
                     kByUnitVector,       lstmFramesKernel, a2Piece3,        a2Piece8,        dilatedPiece,        multiplyAddLoop };

} // namespace nam::simd::GRIVO_SIMD_NAMESPACE
