// The WaveNet kernels of one row: the fixed 23-layer A2 shape and the usual
// two-array shape with the layers' own activations. Included by
// KernelsImpl.inl inside the row's namespace, after Activations.inl.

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
// positive, and a normal float's reciprocal. With fused multiply-adds the
// step's product r (1 - d r) is never rounded on its own; without them it
// is, and with denormals flushed (as the audio thread runs) it vanished for
// reciprocals below 2^-114 and left the estimate's dozen bits: there the
// step is r (2 - d r), whose product is r's own size.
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
#if GRIVO_SIMD_LANES == 4
    r = r * (2.0f - d * r);
#else
    r = r + r * (1.0f - d * r);
#endif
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
