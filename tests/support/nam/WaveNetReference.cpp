/*
 * Computes the output of a WaveNet document with plain loops over whole signals, as something
 * independent to compare a model with. A Reader hands out the weights in document order while
 * Model::read builds the layers; Model::narrow may then cut the widths, and Model::run passes the
 * signal through. Without weights the same read only counts, so the documents generated from that
 * count and the reference agree on the layout. Reading must come first, as narrowing and running
 * work on the loaded taps.
 */
#include "support/nam/WaveNetReference.h"
#include "support/nam/ArchitectureDocuments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace namtest
{

namespace
{
using nlohmann::json;
using Fn = std::function<void (std::vector<float>& column)>; // one frame's channels

// Turns an activation, given as a name or as an object with a "type", into a function on one
// frame. It takes the whole frame because PReLU may have a slope for each channel. Parameters are
// copied into the function, so it does not depend on the JSON afterwards. An unknown type throws.
Fn activation (const json& a)
{
    const std::string type = a.is_string() ? a.get<std::string>() : a.at ("type").get<std::string>();
    auto each = [] (float (*f) (float)) { return Fn ([f] (std::vector<float>& c) { for (auto& x : c) x = f (x); }); };
    if (type == "Tanh") return each ([] (float x) { return std::tanh (x); });
    if (type == "ReLU") return each ([] (float x) { return x > 0 ? x : 0.0f; });
    if (type == "Sigmoid") return each ([] (float x) { return 1.0f / (1.0f + std::exp (-x)); });
    if (type == "SiLU") return each ([] (float x) { return x / (1.0f + std::exp (-x)); });
    if (type == "Softsign") return each ([] (float x) { return x / (1.0f + std::fabs (x)); });
    if (type == "Hardtanh") return each ([] (float x) { return std::max (-1.0f, std::min (1.0f, x)); });
    if (type == "LeakyReLU")
    {
        const float s = a.is_object() ? a.value ("negative_slope", 0.01f) : 0.01f;
        return Fn ([s] (std::vector<float>& c) { for (auto& x : c) x = x > 0 ? x : s * x; });
    }
    // A single "negative_slope" wins over a "negative_slopes" list. One slope serves all channels;
    // a longer list is indexed by channel and so needs an entry for each.
    if (type == "PReLU")
    {
        std::vector<float> s { 0.01f };
        if (a.is_object() && a.contains ("negative_slope")) s = { a.at ("negative_slope").get<float>() };
        else if (a.is_object() && a.contains ("negative_slopes")) s = a.at ("negative_slopes").get<std::vector<float>>();
        return Fn ([s] (std::vector<float>& c) { for (size_t i = 0; i < c.size(); ++i) c[i] = c[i] > 0 ? c[i] : s[s.size() == 1 ? 0 : i] * c[i]; });
    }
    if (type == "Fasttanh")
        return each ([] (float x) {
            // Evaluated in double and rounded to float once, at the end.
            const double v = x, magnitude = std::fabs (v);
            return static_cast<float> (v * (2.45550752 + 2.45550752 * magnitude + (0.893229842 + 0.821226656 * magnitude) * v * v)
                                       / (2.44506645 + (2.44506645 + v * v) * std::fabs (v + 0.814642727 * v * magnitude)));
        });
    if (type == "Hardswish") return each ([] (float x) { return x * std::min (6.0f, std::max (0.0f, x + 3.0f)) / 6.0f; });
    if (type == "LeakyHardtanh")
    {
        auto number = [&a] (const char* key, float fallback) { return a.is_object() ? a.value (key, fallback) : fallback; };
        const float lo = number ("min_val", -1.0f), hi = number ("max_val", 1.0f), loSlope = number ("min_slope", 0.01f), hiSlope = number ("max_slope", 0.01f);
        // Beyond each limit the line goes on with that side's slope: with a maximum of 1 and a
        // slope of 0.01, an input of 3 gives (3 - 1) * 0.01 + 1 = 1.02.
        return Fn ([=] (std::vector<float>& c) {
            for (auto& x : c)
                x = x < lo ? (x - lo) * loSlope + lo : (x > hi ? (x - hi) * hiSlope + hi : x);
        });
    }
    throw std::runtime_error ("reference: activation " + type + " not modelled");
}

// Cursor over the flat weight list. With w null it hands out zeros and only counts, which lets one
// reading routine serve both for loading and for finding the weight count.
struct Reader
{
    const std::vector<float>* w = nullptr;
    size_t pos = 0;
    long long counted = 0;
    float next()
    {
        ++counted;
        // at() throws when the list runs out, so a document with too few weights fails here; one
        // with too many is caught after reading.
        return w == nullptr ? 0.0f : w->at (pos++);
    }
};

// Dense taps [k][out][in], zero outside the group blocks.
struct Conv
{
    int in = 0, out = 0, K = 1, d = 1;
    std::vector<std::vector<std::vector<float>>> W;
    std::vector<float> b;

    // Weights come group by group, then by output, input and tap, with the biases last. For 1
    // input, 2 outputs and 3 taps, weights 0 to 2 are the taps of output 0, 3 to 5 those of output
    // 1, and 6 and 7 the biases.
    void read (Reader& r, int in_, int out_, int K_, int d_, bool bias, int groups)
    {
        in = in_, out = out_, K = K_, d = d_;
        if (groups < 1 || in < 1 || out < 1 || K < 0)
            throw std::runtime_error ("reference: shape out of range");
        if (r.w == nullptr)
        {
            // Each output sees only the inputs of its own group: 4 in, 4 out, 2 groups, 3 taps and
            // a bias make 4 * 2 * 3 + 4 = 28. The taps stay empty in this mode.
            r.counted += static_cast<long long> (out) * (in / groups) * K + (bias ? out : 0);
            return;
        }
        W.assign (static_cast<size_t> (K), std::vector<std::vector<float>> (static_cast<size_t> (out), std::vector<float> (static_cast<size_t> (in), 0.0f)));
        const int o = out / groups, i = in / groups;
        for (int g = 0; g < groups; ++g)
            for (int row = 0; row < o; ++row)
                for (int col = 0; col < i; ++col)
                    for (int k = 0; k < K; ++k)
                        W[static_cast<size_t> (k)][static_cast<size_t> (g * o + row)][static_cast<size_t> (g * i + col)] = r.next();
        // Kept at full length even without a bias, so that apply() can start from it
        // unconditionally.
        b.assign (static_cast<size_t> (out), 0.0f);
        if (bias)
            for (auto& v : b)
                v = r.next();
    }
    // Keeps the lowest out_ rows and in_ columns of every tap, and the biases
    // of the kept rows.
    void narrow (int out_, int in_)
    {
        // Empty taps mean nothing was loaded, as in a FiLM that is not active, so there is nothing
        // to cut.
        if (W.empty())
            return;
        for (auto& tap : W)
        {
            tap.resize (static_cast<size_t> (out_));
            for (auto& row : tap)
                row.resize (static_cast<size_t> (in_));
        }
        b.resize (static_cast<size_t> (out_));
        out = out_, in = in_;
    }
    // Causal convolution: the output has as many frames as the input, and frames before the start
    // count as silence. Each sum is kept in double and rounded once.
    Signal apply (const Signal& x) const
    {
        const size_t T = x.empty() ? 0 : x[0].size();
        Signal y (static_cast<size_t> (out), std::vector<float> (T));
        for (size_t t = 0; t < T; ++t)
            for (int o = 0; o < out; ++o)
            {
                double s = b[static_cast<size_t> (o)];
                for (int k = 0; k < K; ++k)
                {
                    // The last tap meets the current frame and tap 0 the oldest: with 3 taps,
                    // dilation 4 and t = 10 the sources are frames 2, 6 and 10.
                    const long long src = static_cast<long long> (t) - static_cast<long long> (K - 1 - k) * d;
                    if (src < 0)
                        continue;
                    for (int i = 0; i < in; ++i)
                        s += static_cast<double> (W[static_cast<size_t> (k)][static_cast<size_t> (o)][static_cast<size_t> (i)]) * x[static_cast<size_t> (i)][static_cast<size_t> (src)];
                }
                y[static_cast<size_t> (o)][t] = static_cast<float> (s);
            }
        return y;
    }
};

// Scales, and optionally shifts, each channel of a signal by amounts computed from the condition
// at the same frame. Callers test active before apply(), since an inactive one has no taps loaded.
struct Film
{
    bool active = false, shift = true;
    Conv conv;
    int width = 0;
    void read (Reader& r, const json& layer, const char* key, int condition, int width_)
    {
        width = width_;
        // A missing key or a plain boolean leaves the FiLM inactive, and it then takes no weights.
        if (! layer.contains (key) || layer.at (key).is_boolean())
            return;
        const json& f = layer.at (key);
        active = f.value ("active", true);
        shift = f.value ("shift", true);
        // The first `width` outputs are the scales and, with shift, the next `width` are the
        // offsets; apply() relies on that order.
        if (active)
            conv.read (r, condition, (shift ? 2 : 1) * width, 1, 1, true, f.value ("groups", 1));
    }
    Signal apply (const Signal& x, const Signal& condition) const
    {
        const Signal s = conv.apply (condition);
        Signal y = x;
        for (size_t c = 0; c < static_cast<size_t> (width); ++c)
            for (size_t t = 0; t < y[c].size(); ++t)
                y[c][t] = x[c][t] * s[c][t] + (shift ? s[static_cast<size_t> (width) + c][t] : 0.0f);
        return y;
    }
};

Signal rows (const Signal& x, int from, int count)
{
    return Signal (x.begin() + from, x.begin() + from + count);
}

// The shape is taken from a, so b must have at least as many channels and frames.
Signal add (Signal a, const Signal& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t t = 0; t < a[c].size(); ++t)
            a[c][t] += b[c][t];
    return a;
}

// Signals are stored by channel while an activation wants all channels of one frame, so each frame
// is gathered into a column and written back.
void perFrame (Signal& x, const Fn& f)
{
    if (x.empty())
        return;
    std::vector<float> col (x.size());
    for (size_t t = 0; t < x[0].size(); ++t)
    {
        for (size_t c = 0; c < x.size(); ++c)
            col[c] = x[c][t];
        f (col);
        for (size_t c = 0; c < x.size(); ++c)
            x[c][t] = col[c];
    }
}

struct Layer
{
    // In modes 1 and 2 the convolution and the mixin put out 2 * B channels: the first B go
    // through the primary activation, the last B through the secondary one.
    int channels, B, mode; // mode 0 none, 1 gated, 2 blended
    Conv conv, mixin, layer1x1, head1x1;
    bool hasLayer1x1, hasHead1x1;
    Fn primary, secondary;
    Film films[8];
};

struct Array
{
    Conv rechannel, headConv;
    std::vector<Layer> layers;
};

// The order matters three times: it is the order in which FiLM weights are read, that of the width
// tables in read() and narrow(), and the meaning of the indices F[0] to F[7] in run().
const char* kFilms[8] = { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                          "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" };

struct Model
{
    // Runs array l with ch[l] channels instead of its full count, on the
    // full model's own arrays: each layer's width follows the choice, its
    // bottleneck in proportion when it has a 1x1 back to the residual.
    void narrow (const std::vector<int>& ch)
    {
        // Needs one entry of ch for each array, between 1 and that array's full channel count,
        // because weights can only be cut away.
        for (size_t l = 0; l < arrays.size(); ++l)
        {
            Array& a = arrays[l];
            // The full widths are taken before the layer loop below overwrites them.
            const int C = a.layers.front().channels, c = ch[l];
            const int B = a.layers.front().B;
            // With 8 channels and a bottleneck of 4, choosing 3 gives 12 / 8 = 1. Choosing 1 gives
            // 4 / 8 = 0, which the maximum lifts to 1 so that a layer never loses its last
            // channel.
            const int b = a.layers.front().hasLayer1x1 ? std::max (1, (B * c) / C) : c;
            const int inWidth = l == 0 ? a.rechannel.in : ch[l - 1];
            a.rechannel.narrow (c, inWidth);
            for (Layer& L : a.layers)
            {
                const int P = L.mode == 0 ? b : 2 * b;
                L.channels = c;
                L.B = b;
                L.conv.narrow (P, c);
                L.mixin.narrow (P, L.mixin.in);
                if (L.hasLayer1x1)
                    L.layer1x1.narrow (c, b);
                if (L.hasHead1x1)
                    L.head1x1.narrow (L.head1x1.out, b);
                // Same order as in read(). Entries 2 and 7 keep their width, because neither the
                // condition nor the output of the head 1x1 is narrowed.
                const int widths[8] = { c, P, L.films[2].width, P, P, b, c, L.films[7].width };
                for (int f = 0; f < 8; ++f)
                {
                    Film& F = L.films[f];
                    F.width = widths[f];
                    if (F.active)
                        F.conv.narrow ((F.shift ? 2 : 1) * F.width, F.conv.in);
                }
            }
            // The next array adds this head output to its own first one, so the width follows that
            // array's choice. The last array keeps its full output.
            const int headOut = l + 1 < arrays.size() ? ch[l + 1] : a.headConv.out;
            // A head 1x1 keeps its output width and so the head's input; without one the head is
            // fed the narrowed bottleneck directly.
            const int headIn = a.layers.front().hasHead1x1 ? a.headConv.in : b;
            a.headConv.narrow (headOut, headIn);
        }
    }

    std::vector<Array> arrays;
    bool hasHead = false;
    std::vector<Conv> headStages;
    Fn headActivation;
    float headScale = 1;
    int inChannels = 1;

    // The order of the read calls is the weight layout and must not change: for each array the
    // rechannel, then layer by layer the convolution, mixin, 1x1, head 1x1 and FiLMs, then the
    // array's head. The post-stack head follows all arrays, and the head scale comes last.
    void read (const json& config, Reader& r)
    {
        inChannels = config.value ("in_channels", 1);
        for (const auto& l : config.at ("layers"))
        {
            Array a;
            const int channels = l.at ("channels"), B = l.value ("bottleneck", channels), S = l.at ("condition_size");
            const auto dil = l.at ("dilations").get<std::vector<int>> ();
            const size_t n = dil.size();
            // Either a list with one kernel size per layer, or a single "kernel_size" repeated for
            // all of them.
            std::vector<int> ks = l.contains ("kernel_sizes") ? l.at ("kernel_sizes").get<std::vector<int>>() : std::vector<int> (n, l.at ("kernel_size").get<int>());
            const bool l1 = l.contains ("layer1x1") ? l.at ("layer1x1").at ("active").get<bool>() : true;
            const int l1g = l.contains ("layer1x1") ? l.at ("layer1x1").at ("groups").get<int>() : 1;
            const bool h1 = l.contains ("head1x1") && l.at ("head1x1").at ("active").get<bool>();
            const int h1out = h1 ? l.at ("head1x1").at ("out_channels").get<int>() : B;
            const int h1g = h1 ? l.at ("head1x1").at ("groups").get<int>() : 1;
            const bool legacy = ! l.contains ("head") || l.at ("head").is_null();
            const int headSize = legacy ? l.at ("head_size").get<int>() : l.at ("head").at ("out_channels").get<int>();
            const int headK = legacy ? 1 : l.at ("head").at ("kernel_size").get<int>();
            const int headD = legacy ? 1 : l.at ("head").value ("head_dilation", 1);
            const bool headBias = legacy ? l.at ("head_bias").get<bool>() : l.at ("head").at ("bias").get<bool>();

            a.rechannel.read (r, l.at ("input_size"), channels, 1, 1, false, 1);
            for (size_t i = 0; i < n; ++i)
            {
                Layer L;
                L.channels = channels;
                L.B = B;
                const json& gm = l.value ("gating_mode", json());
                // "gating_mode" may be one name for all layers or a list with one for each. Where
                // it is absent, the boolean "gated" decides between gated and none.
                std::string mode = gm.is_null() ? (l.value ("gated", false) ? "gated" : "none") : gm.is_array() ? gm.at (i).get<std::string>() : gm.get<std::string>();
                L.mode = mode == "none" ? 0 : mode == "gated" ? 1 : 2;
                const json& act = l.at ("activation");
                L.primary = activation (act.is_array() ? act.at (i) : act);
                const json sec = l.value ("secondary_activation", json ("Sigmoid"));
                if (L.mode != 0)
                    L.secondary = activation (sec.is_array() ? sec.at (i) : sec);
                const int M = L.mode == 0 ? B : 2 * B;
                L.conv.read (r, channels, M, ks[i], dil[i], true, l.value ("groups_input", 1));
                L.mixin.read (r, S, M, 1, 1, false, l.value ("groups_input_mixin", 1));
                L.hasLayer1x1 = l1;
                if (l1)
                    L.layer1x1.read (r, B, channels, 1, 1, true, l1g);
                L.hasHead1x1 = h1;
                if (h1)
                    L.head1x1.read (r, B, h1out, 1, 1, true, h1g);
                // The channel count of the signal each FiLM is applied to in run(), in the order
                // of kFilms.
                const int widths[8] = { channels, M, S, M, M, B, channels, h1out };
                for (int f = 0; f < 8; ++f)
                    L.films[f].read (r, l, kFilms[f], S, widths[f]);
                a.layers.push_back (std::move (L));
            }
            a.headConv.read (r, h1out, headSize, headK, headD, headBias, 1);
            arrays.push_back (std::move (a));
        }
        if (config.contains ("head") && ! config.at ("head").is_null())
        {
            hasHead = true;
            const json& h = config.at ("head");
            const auto ks = h.at ("kernel_sizes").get<std::vector<int>>();
            headActivation = activation (h.at ("activation"));
            int in = arrays.back().headConv.out;
            for (size_t i = 0; i < ks.size(); ++i)
            {
                Conv c;
                // Stages between have "channels" outputs and the last has "out_channels": kernel
                // sizes { 3, 1 } with 8 channels and 1 output make one stage to 8 channels and one
                // from 8 to 1.
                const int out = i + 1 == ks.size() ? h.at ("out_channels").get<int>() : h.at ("channels").get<int>();
                c.read (r, in, out, ks[i], 1, true, 1);
                headStages.push_back (std::move (c));
                in = out;
            }
        }
        // The scale that is applied comes from the last weight; the configuration's "head_scale"
        // is not read here.
        headScale = r.next();
    }

    // The condition feeds the mixins and FiLMs of every array and must have as many frames as the
    // input. Two paths run side by side: x, the residual handed from layer to layer and array to
    // array, and the sum of head outputs.
    Signal run (const Signal& input, const Signal& condition) const
    {
        Signal x = input, headSum;
        for (size_t ai = 0; ai < arrays.size(); ++ai)
        {
            const Array& a = arrays[ai];
            Signal h = x;
            x = a.rechannel.apply (x);
            Signal sum;
            for (const Layer& L : a.layers)
            {
                const Film* F = L.films;
                Signal z = L.conv.apply (F[0].active ? F[0].apply (x, condition) : x);
                if (F[1].active) z = F[1].apply (z, condition);
                Signal m = L.mixin.apply (F[2].active ? F[2].apply (condition, condition) : condition);
                if (F[3].active) m = F[3].apply (m, condition);
                Signal hidden = add (z, m);
                if (F[4].active) hidden = F[4].apply (hidden, condition);
                Signal A;
                if (L.mode == 0)
                {
                    A = hidden;
                    perFrame (A, L.primary);
                }
                else
                {
                    A = rows (hidden, 0, L.B);
                    Signal g = rows (hidden, L.B, L.B);
                    // A keeps the values from before the activation, since blending mixes them
                    // back in.
                    Signal p = A;
                    perFrame (p, L.primary);
                    perFrame (g, L.secondary);
                    // With p = 0.8, g = 0.25 and a raw value of 2, gating gives 0.8 * 0.25 = 0.2
                    // and blending gives 0.2 + 0.75 * 2 = 1.7.
                    for (int c = 0; c < L.B; ++c)
                        for (size_t t = 0; t < A[0].size(); ++t)
                            A[static_cast<size_t> (c)][t] = L.mode == 1 ? p[static_cast<size_t> (c)][t] * g[static_cast<size_t> (c)][t]
                                                                         : g[static_cast<size_t> (c)][t] * p[static_cast<size_t> (c)][t] + (1 - g[static_cast<size_t> (c)][t]) * A[static_cast<size_t> (c)][t];
                }
                if (F[5].active) A = F[5].apply (A, condition);
                Signal headOut = A;
                if (L.hasHead1x1)
                {
                    headOut = L.head1x1.apply (A);
                    if (F[7].active) headOut = F[7].apply (headOut, condition);
                }
                // The sum is empty only at an array's first layer. From the second array on, it
                // starts there from the previous array's head output, which must therefore have
                // the same width.
                sum = sum.empty() ? (ai > 0 && &L == &a.layers.front() ? add (headSum, headOut) : headOut) : add (sum, headOut);
                // Without this 1x1 the residual passes on unchanged, and the layer contributes
                // through the head sum alone.
                if (L.hasLayer1x1)
                {
                    Signal r1 = L.layer1x1.apply (A);
                    if (F[6].active) r1 = F[6].apply (r1, condition);
                    x = add (x, r1);
                }
            }
            headSum = a.headConv.apply (sum);
            (void) h;
        }
        // The scale is applied ahead of the post-stack head, so it also sets the level at which
        // that head's activations work.
        for (auto& c : headSum)
            for (auto& v : c)
                v *= headScale;
        if (! hasHead)
            return headSum;
        Signal y = headSum;
        for (const Conv& c : headStages)
        {
            // The activation precedes each stage, so the output of the last convolution is left as
            // it is.
            perFrame (y, headActivation);
            y = c.apply (y);
        }
        return y;
    }
};
} // namespace

// Reads the configuration without weights. The head scale is included in the count, the weights of
// a nested "condition_dsp" are not.
long long referenceWaveNetWeightCount (const json& config)
{
    Reader r;
    Model m;
    m.read (config, r);
    return r.counted;
}

// Reads the whole document, then narrows it to `channels` per layer array
// when given.
static Signal runReference (const json& document, const std::vector<int>* channels, const Signal& input)
{
    const json& config = document.at ("config");
    const auto weights = document.at ("weights").get<std::vector<float>>();
    Reader r;
    r.w = &weights;
    Model m;
    m.read (config, r);
    if (r.pos != weights.size())
        throw std::runtime_error ("reference: weight count mismatch");
    // Narrowing has to wait until everything is read, because the weights are laid out for the
    // full widths.
    if (channels != nullptr)
        m.narrow (*channels);
    // The condition is the raw input unless the configuration nests a complete document, whose own
    // reference output then takes its place.
    const Signal condition = config.contains ("condition_dsp") && ! config.at ("condition_dsp").is_null()
                                 ? referenceOutput (config.at ("condition_dsp"), input)
                                 : input;
    return m.run (input, condition);
}

Signal referenceSlimWaveNet (const json& document, const std::vector<int>& channels, const Signal& input)
{
    return runReference (document, &channels, input);
}

Signal referenceWaveNet (const json& document, const Signal& input)
{
    return runReference (document, nullptr, input);
}

} // namespace namtest
