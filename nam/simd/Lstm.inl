// The LSTM kernels of one row: a cell's gates and states, by gate or by
// unit vector, and whole blocks through a stack of cells and its head.
// Included by KernelsImpl.inl inside the row's namespace, after Activations.inl.

// G vectors of gate rows from row r on: bias plus every column times its
// input, each vector one chain of multiply-adds.
template <int G>
inline void gateRows (const LstmCellData& d, int r, int cols)
{
    vf acc[static_cast<size_t> (G)];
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
    vf acc[static_cast<size_t> (4 * G)];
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

// (Only one of the two forms runs at a width: the other stays unused.)
[[maybe_unused]] void lstmByUnitVector (const LstmCellData& d)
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
[[maybe_unused]] void lstmByGate (const LstmCellData& d)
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
    float lanes[static_cast<size_t> (L)];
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
