/*
 * Builds model documents with repeatable seeded weights for several network architectures, and
 * works out from the same document what such a model should output. A test can run a model over an
 * input in blocks of chosen sizes and measure how far the result lies from the reference. The
 * references read the flat weights array front to back in plain loops and compute in double,
 * rounding to float as they store a model's output. Weight counts, document builders and
 * references share one weight layout per architecture, so a change to one has to be made in all
 * three. Composite documents nest whole child documents, which the reference follows by recursion.
 */
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/WaveNetReference.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/nam/ModelDocuments.h"

namespace namtest
{

namespace
{
// With no rate given the key is taken out altogether, whatever the document held before, rather
// than set to null.
void setRate (nlohmann::json& doc, std::optional<double> sample_rate)
{
    if (sample_rate)
        doc["sample_rate"] = *sample_rate;
    else
        doc.erase ("sample_rate");
}

std::vector<float> weightsOf (const nlohmann::json& doc) { return doc.at ("weights").get<std::vector<float>>(); }

// The builders write a channel or group count only when it is not 1, so the references read a
// missing key as 1 through this.
int intOr (const nlohmann::json& config, const char* key, int fallback)
{
    return config.contains (key) ? config.at (key).get<int>() : fallback;
}

double sigmoid (double x) { return 1.0 / (1.0 + std::exp (-x)); }
} // namespace

// Each channel gets a seed 7919 above the last, wrapping as unsigned: seed 5 gives channel 1 the
// seed 7924. The functions below take the length from input.front(), so a signal passed to them
// needs at least one channel.
Signal seededInput (int channels, std::size_t frames, std::uint32_t seed)
{
    Signal s;
    for (int c = 0; c < channels; ++c)
        s.push_back (seededSignal (frames, seed + std::uint32_t (c) * 7919u));
    return s;
}

// The block sizes are used in turn and start over, with the last block cut to the frames left: 10
// frames with sizes 4 and 3 run as 4, 3, 3. The list must not be empty and its sizes must be
// positive, since a size of 0 would not move the position on. Every input channel must be as long
// as the first.
Signal processInBlocks (nam::DSP& model, const Signal& input, const std::vector<int>& block_sizes)
{
    const std::size_t frames = input.front().size();
    Signal output (std::size_t (model.NumOutputChannels()), std::vector<float> (frames, 0.0f));
    std::vector<float*> in (input.size()), out (output.size());
    std::size_t pos = 0, next = 0;
    while (pos < frames)
    {
        const auto n = std::min (frames - pos, std::size_t (block_sizes[next++ % block_sizes.size()]));
        // The samples belong to the caller's const signal, so the model may only read through
        // these pointers.
        for (std::size_t c = 0; c < in.size(); ++c)
            in[c] = const_cast<float*> (input[c].data()) + pos;
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c] = output[c].data() + pos;
        model.process (in.data(), out.data(), int (n));
        pos += n;
    }
    return output;
}

// A differing channel count or length gives infinity, which no finite tolerance accepts, so a
// short output can't pass on the part that matches. Two empty signals differ by 0.
double maxAbsDifference (const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return INFINITY;
        for (std::size_t n = 0; n < a[c].size(); ++n)
            worst = std::max (worst, std::abs (double (a[c][n]) - double (b[c][n])));
    }
    return worst;
}

// ---------------------------------------------------------------- Linear

long long linearWeightCount (const LinearShape& s)
{
    // Equal channel counts share one impulse response and one bias; otherwise there is one
    // response for each channel of the larger side and one bias for each output. With 8 taps and a
    // bias, 2 in and 2 out take 8 + 1 = 9 weights, while 1 in and 2 out take 16 + 2 = 18.
    const bool same = s.in_channels == s.out_channels;
    const long long irs = same ? 1 : std::max (s.in_channels, s.out_channels);
    const long long biases = same ? 1 : s.out_channels;
    return (long long) s.receptive_field * irs + (s.bias ? biases : 0);
}

std::vector<float> decayingWeights (std::size_t count, std::uint32_t seed, int receptive_field)
{
    auto w = seededWeights (count, seed, 1.0f);
    // The decay falls to about e^-4, or 0.02, by the last tap whatever the length.
    const double tau = std::max (1.0, receptive_field / 4.0);
    for (std::size_t i = 0; i < w.size(); ++i)
    {
        // The modulo restarts the decay at each impulse response, as they lie one after another in
        // the array.
        const auto tap = receptive_field > 0 ? i % std::size_t (receptive_field) : 0;
        // Beyond 256 taps the second factor drops below 1: 1024 taps give tau 256 and 8 / 16 =
        // 0.5. This holds the sum of the squared factors of one response near 32 however long it
        // grows, so long responses don't get ever louder.
        w[i] *= float (std::exp (-double (tap) / tau) * (receptive_field > 0 ? std::min (1.0, 8.0 / std::sqrt (tau)) : 1.0));
    }
    return w;
}

nlohmann::json linearDocument (const LinearShape& s, std::uint32_t seed, std::optional<double> sample_rate)
{
    nlohmann::json config = { { "receptive_field", s.receptive_field }, { "bias", s.bias } };
    if (s.in_channels != 1)
        config["in_channels"] = s.in_channels;
    if (s.out_channels != 1)
        config["out_channels"] = s.out_channels;
    // The reference never reads this key, so the expected output is the same whichever
    // implementation is asked for.
    if (! s.implementation.empty())
        config["implementation"] = s.implementation;
    auto doc = document ("Linear", config, decayingWeights (std::size_t (linearWeightCount (s)), seed, s.receptive_field));
    setRate (doc, sample_rate);
    return doc;
}

namespace
{
// Direct convolution, with tap 0 on the current sample and silence before the first frame. Unequal
// channel counts work only where one side is 1, because k below runs up to the larger count and
// indexes both sides.
Signal referenceLinear (const nlohmann::json& doc, const Signal& x)
{
    const auto& config = doc.at ("config");
    const int rf = config.at ("receptive_field").get<int>();
    const bool bias = config.at ("bias").get<bool>();
    const int in = intOr (config, "in_channels", 1), out = intOr (config, "out_channels", 1);
    const auto w = weightsOf (doc);
    const int t = in == out ? 1 : std::max (in, out);
    const std::size_t frames = x.front().size();
    Signal y (std::size_t (out), std::vector<float> (frames, 0.0f));
    std::vector<std::vector<double>> acc (std::size_t (out), std::vector<double> (frames, 0.0));
    // The bias goes in once, ahead of the convolutions, so that several inputs summed into one
    // output don't add it again each time.
    for (int c = 0; c < out; ++c)
        if (bias)
            std::fill (acc[std::size_t (c)].begin(), acc[std::size_t (c)].end(),
                       double (w[std::size_t (rf * t + (in == out ? 0 : c))]));
    // One pass for each path. Equal counts send channel k through the shared response to output k;
    // one input fans out through response k to output k; several inputs go through their own
    // responses and add up in output 0.
    for (int k = 0; k < std::max (in, out); ++k)
    {
        const int ir = t == 1 ? 0 : k, ic = in == 1 ? 0 : k, oc = out == 1 ? 0 : k;
        const float* taps = w.data() + std::size_t (ir) * std::size_t (rf);
        for (std::size_t n = 0; n < frames; ++n)
        {
            double sum = 0.0;
            for (int m = 0; m < rf && std::size_t (m) <= n; ++m)
                sum += double (taps[m]) * double (x[std::size_t (ic)][n - std::size_t (m)]);
            acc[std::size_t (oc)][n] += sum;
        }
    }
    for (int c = 0; c < out; ++c)
        for (std::size_t n = 0; n < frames; ++n)
            y[std::size_t (c)][n] = float (acc[std::size_t (c)][n]);
    return y;
}
} // namespace

// ---------------------------------------------------------------- LSTM

long long lstmWeightCount (const LstmShape& s)
{
    // A layer holds 4 H rows of I + H weights, 4 H biases and 2 H starting states, hence the 6 H.
    // One layer with input 1, hidden size 3 and one output takes 48 + 18 weights and 4 for the
    // head, 70 in all.
    long long total = 0;
    const long long H = s.hidden_size;
    for (int layer = 0; layer < s.num_layers; ++layer)
    {
        const long long I = layer == 0 ? s.input_size : s.hidden_size;
        total += 4 * H * (I + H) + 6 * H;
    }
    return total + (long long) s.out_channels * (H + 1);
}

nlohmann::json lstmDocument (const LstmShape& s, std::uint32_t seed, std::optional<double> sample_rate)
{
    nlohmann::json config = { { "num_layers", s.num_layers }, { "input_size", s.input_size }, { "hidden_size", s.hidden_size } };
    if (s.in_channels != 1)
        config["in_channels"] = s.in_channels;
    if (s.out_channels != 1)
        config["out_channels"] = s.out_channels;
    auto doc = document ("LSTM", config, seededWeights (std::size_t (lstmWeightCount (s)), seed, 0.5f));
    setRate (doc, sample_rate);
    return doc;
}

// A one-layer LSTM whose cell forgets very slowly, so that an input still shows thousands of
// samples later. It takes an ordinary document and replaces its weights with small noise of the
// same count, then adjusts the entries that set the memory. The offsets follow the layout that
// referenceLstm reads.
nlohmann::json slowMemoryLstmDocument (int hidden_size, std::uint32_t seed, std::optional<double> sample_rate)
{
    const int H = hidden_size, columns = 1 + H;
    auto doc = lstmDocument ({ 1, 1, H }, seed, sample_rate);
    std::vector<float> w = seededWeights (std::size_t (lstmWeightCount ({ 1, 1, H })), seed, 0.05f);
    const std::vector<float> candidateInput = seededWeights (std::size_t (H), seed + 1, 0.5f);
    const std::size_t bias = std::size_t (4 * H * columns), state = bias + std::size_t (4 * H);
    for (int j = 0; j < H; ++j)
    {
        // Rows 2 H to 3 H make the candidate value, and column 0 of a row is the input sample, so
        // the input drives the cell more strongly than the noise elsewhere would.
        w[std::size_t ((2 * H + j) * columns)] = candidateInput[std::size_t (j)];
        // The input gate rests near sigmoid (-4) = 0.018, so each sample adds little.
        w[bias + std::size_t (j)] -= 4.0f;
        // The forget gate rests near sigmoid (9) = 0.99988, which makes the cell fade to 1/e in
        // about 8100 samples.
        w[bias + std::size_t (H + j)] += 9.0f;
        w[bias + std::size_t (2 * H + j)] = 0.0f;
        w[state + std::size_t (j)] = 0.0f;     // hidden state
        w[state + std::size_t (H + j)] = 0.0f; // cell state
        w[state + std::size_t (2 * H + j)] *= 10.0f; // head
    }
    doc["weights"] = w;
    return doc;
}

namespace
{
// Reads each layer as weights, biases, starting hidden state and starting cell state, then the
// head's weights and biases. Once there is a layer, input_size must equal in_channels: the joined
// vector holds the input channels followed by H hidden values, and each row reads I + H of them.
Signal referenceLstm (const nlohmann::json& doc, const Signal& x)
{
    const auto& config = doc.at ("config");
    const int L = config.at ("num_layers").get<int>(), I0 = config.at ("input_size").get<int>(), H = config.at ("hidden_size").get<int>();
    const int in = intOr (config, "in_channels", 1), out = intOr (config, "out_channels", 1);
    const auto w = weightsOf (doc);
    std::size_t pos = 0;
    struct Cell
    {
        int I;
        std::vector<double> W, b, h, c;
    };
    std::vector<Cell> cells;
    for (int l = 0; l < L; ++l)
    {
        Cell cell;
        cell.I = l == 0 ? I0 : H;
        for (int i = 0; i < 4 * H * (cell.I + H); ++i)
            cell.W.push_back (w[pos++]);
        for (int i = 0; i < 4 * H; ++i)
            cell.b.push_back (w[pos++]);
        for (int i = 0; i < H; ++i)
            cell.h.push_back (w[pos++]);
        for (int i = 0; i < H; ++i)
            cell.c.push_back (w[pos++]);
        cells.push_back (cell);
    }
    std::vector<double> headW, headB;
    for (int i = 0; i < out * H; ++i)
        headW.push_back (w[pos++]);
    for (int i = 0; i < out; ++i)
        headB.push_back (w[pos++]);

    const std::size_t frames = x.front().size();
    Signal y (std::size_t (out), std::vector<float> (frames, 0.0f));
    for (std::size_t n = 0; n < frames; ++n)
    {
        std::vector<double> v;
        for (int k = 0; k < in; ++k)
            v.push_back (x[std::size_t (k)][n]);
        // With no layers the input passes straight through and outputs beyond the input count stay
        // silent. The head's weights are still counted and read, but don't affect the result.
        if (cells.empty())
        {
            for (int k = 0; k < out; ++k)
                y[std::size_t (k)][n] = k < std::min (in, out) ? float (v[std::size_t (k)]) : 0.0f;
            continue;
        }
        for (auto& cell : cells)
        {
            std::vector<double> xh = v;
            xh.insert (xh.end(), cell.h.begin(), cell.h.end());
            std::vector<double> z (std::size_t (4 * H));
            for (int r = 0; r < 4 * H; ++r)
            {
                double s = cell.b[std::size_t (r)];
                for (int col = 0; col < cell.I + H; ++col)
                    s += cell.W[std::size_t (r * (cell.I + H) + col)] * xh[std::size_t (col)];
                z[std::size_t (r)] = s;
            }
            // The rows of z come in the order input gate, forget gate, candidate, output gate. All
            // of z is computed from the previous hidden state before either state changes, and the
            // hidden state below needs the cell state already updated here.
            for (int j = 0; j < H; ++j)
                cell.c[std::size_t (j)] = sigmoid (z[std::size_t (H + j)]) * cell.c[std::size_t (j)]
                                          + sigmoid (z[std::size_t (j)]) * std::tanh (z[std::size_t (2 * H + j)]);
            for (int j = 0; j < H; ++j)
                cell.h[std::size_t (j)] = sigmoid (z[std::size_t (3 * H + j)]) * std::tanh (cell.c[std::size_t (j)]);
            // The next layer sees this frame's hidden state, not the previous one.
            v = cell.h;
        }
        for (int k = 0; k < out; ++k)
        {
            double s = headB[std::size_t (k)];
            for (int j = 0; j < H; ++j)
                s += headW[std::size_t (k * H + j)] * v[std::size_t (j)];
            y[std::size_t (k)][n] = float (s);
        }
    }
    return y;
}
} // namespace

// ---------------------------------------------------------------- ConvNet

long long convNetWeightCount (const ConvNetShape& s)
{
    // Each block has two taps per connection. The first block is counted apart because it reads
    // the input channels, so there must be at least one dilation. With 4 channels, one input, one
    // output, no groups, two dilations and batchnorm: 8 + 32 + 2 * 17 + 5 = 79.
    const long long C = s.channels, D = (long long) s.dilations.size();
    return 2 * C * s.in_channels / s.groups + (D - 1) * 2 * C * C / s.groups + D * (s.batchnorm ? 4 * C + 1 : C)
           + (long long) s.out_channels * (C + 1);
}

nlohmann::json convNetDocument (const ConvNetShape& s, std::uint32_t seed, std::optional<double> sample_rate)
{
    nlohmann::json config = { { "channels", s.channels }, { "dilations", s.dilations }, { "batchnorm", s.batchnorm }, { "activation", s.activation } };
    if (s.groups != 1)
        config["groups"] = s.groups;
    if (s.in_channels != 1)
        config["in_channels"] = s.in_channels;
    if (s.out_channels != 1)
        config["out_channels"] = s.out_channels;
    // Laid out block by block so the normalisation statistics are plausible
    // (positive variances) while everything else stays seeded noise.
    std::vector<float> w;
    std::uint32_t part = seed;
    // Every call moves on to a new seed, so no two parts repeat the same noise. The order of the
    // calls is the weight layout.
    auto append = [&] (std::size_t n, float scale, float offset) {
        auto v = seededWeights (n, ++part, scale);
        for (auto& x : v)
            w.push_back (x + offset);
    };
    const std::size_t C = std::size_t (s.channels);
    for (std::size_t j = 0; j < s.dilations.size(); ++j)
    {
        const std::size_t in = j == 0 ? std::size_t (s.in_channels) : C;
        append (C * in / std::size_t (s.groups) * 2, 0.6f, 0.0f);
        if (s.batchnorm)
        {
            append (C, 0.1f, 0.0f);  // means
            append (C, 0.4f, 1.0f);  // variances
            append (C, 0.4f, 1.0f);  // weights
            append (C, 0.1f, 0.0f);  // biases
            w.push_back (1e-5f);     // epsilon
        }
        else
            append (C, 0.1f, 0.0f);
    }
    append (std::size_t (s.out_channels) * C, 0.5f, 0.0f);
    append (std::size_t (s.out_channels), 0.1f, 0.0f);
    auto doc = document ("ConvNet", config, w);
    setRate (doc, sample_rate);
    return doc;
}

namespace
{
// An unknown name throws instead of passing the value through, which would give a wrong
// expectation without a sign.
double activate (const std::string& name, double v)
{
    if (name == "Tanh")
        return std::tanh (v);
    if (name == "ReLU")
        return v > 0.0 ? v : 0.0;
    if (name == "Hardtanh")
        return std::clamp (v, -1.0, 1.0);
    if (name == "Sigmoid")
        return sigmoid (v);
    throw std::runtime_error ("reference: activation not covered: " + name);
}

// Runs the whole signal through one block at a time instead of frame by frame, which gives the
// same values because each block looks only at present and past samples. Both the input channels
// and the block channels must divide evenly by the group count.
Signal referenceConvNet (const nlohmann::json& doc, const Signal& x)
{
    const auto& config = doc.at ("config");
    const int C = config.at ("channels").get<int>();
    const auto dilations = config.at ("dilations").get<std::vector<int>>();
    const bool bn = config.at ("batchnorm").get<bool>();
    const auto activation = config.at ("activation").get<std::string>();
    const int G = intOr (config, "groups", 1), in = intOr (config, "in_channels", 1), out = intOr (config, "out_channels", 1);
    const auto w = weightsOf (doc);
    const std::size_t frames = x.front().size();
    std::size_t pos = 0;

    std::vector<std::vector<double>> signal; // [channel][frame]
    for (int c = 0; c < in; ++c)
        signal.emplace_back (x[std::size_t (c)].begin(), x[std::size_t (c)].end());
    for (std::size_t j = 0; j < dilations.size(); ++j)
    {
        const int I = j == 0 ? in : C, d = dilations[j];
        const int ig = I / G, og = C / G;
        std::vector<std::vector<double>> next (std::size_t (C), std::vector<double> (frames, 0.0));
        std::vector<double> tap0 (std::size_t (C * ig)), tap1 (std::size_t (C * ig));
        for (int o = 0; o < C; ++o)
            for (int i = 0; i < ig; ++i)
            {
                // The two taps of a connection lie side by side, the delayed one first.
                tap0[std::size_t (o * ig + i)] = w[pos++];
                tap1[std::size_t (o * ig + i)] = w[pos++];
            }
        std::vector<double> bias (std::size_t (C), 0.0), scale (std::size_t (C), 1.0);
        if (! bn)
            for (int o = 0; o < C; ++o)
                bias[std::size_t (o)] = w[pos++];
        else
        {
            // Normalisation, g * (s - m) / sqrt (eps + v) + b, is folded into one scale and one
            // bias. With m 0.5, v 4, g 2, b 1 and a negligible eps, the scale is 1 and the bias
            // 0.5, so s = 1.5 gives 2 either way. Epsilon is a single value per block, hence the +
            // 1 below.
            const std::size_t m = pos, v = pos + std::size_t (C), g = pos + 2 * std::size_t (C), b = pos + 3 * std::size_t (C);
            const double eps = w[pos + 4 * std::size_t (C)];
            for (int o = 0; o < C; ++o)
            {
                scale[std::size_t (o)] = w[g + std::size_t (o)] / std::sqrt (eps + w[v + std::size_t (o)]);
                bias[std::size_t (o)] = w[b + std::size_t (o)] - scale[std::size_t (o)] * w[m + std::size_t (o)];
            }
            pos += 4 * std::size_t (C) + 1;
        }
        for (int o = 0; o < C; ++o)
        {
            // With 4 channels in 2 groups, outputs 0 and 1 read the first half of the inputs and
            // outputs 2 and 3 the second half.
            const int group = o / og;
            for (std::size_t n = 0; n < frames; ++n)
            {
                double s = 0.0;
                for (int i = 0; i < ig; ++i)
                {
                    const auto& src = signal[std::size_t (group * ig + i)];
                    const double past = n >= std::size_t (d) ? src[n - std::size_t (d)] : 0.0;
                    s += tap0[std::size_t (o * ig + i)] * past + tap1[std::size_t (o * ig + i)] * src[n];
                }
                next[std::size_t (o)][n] = activate (activation, bn ? s * scale[std::size_t (o)] + bias[std::size_t (o)] : s + bias[std::size_t (o)]);
            }
        }
        // Swapped in only once every output is done, since all outputs of a group read the same
        // inputs.
        signal = std::move (next);
    }
    Signal y (std::size_t (out), std::vector<float> (frames, 0.0f));
    const std::size_t headW = pos, headB = pos + std::size_t (out * C);
    for (int k = 0; k < out; ++k)
        for (std::size_t n = 0; n < frames; ++n)
        {
            double s = w[headB + std::size_t (k)];
            for (int c = 0; c < C; ++c)
                s += double (w[headW + std::size_t (k * C + c)]) * signal[std::size_t (c)][n];
            y[std::size_t (k)][n] = float (s);
        }
    return y;
}
} // namespace

// ---------------------------------------------------------------- composites

nlohmann::json sequentialDocument (const std::vector<nlohmann::json>& children, std::optional<double> sample_rate)
{
    // The outer document has no weights of its own; each child carries its own, nested with its
    // config.
    auto doc = document ("Sequential", { { "models", children } }, {});
    setRate (doc, sample_rate);
    return doc;
}

nlohmann::json containerDocument (const std::vector<std::pair<double, nlohmann::json>>& submodels, std::optional<double> sample_rate)
{
    // The submodels keep the caller's order. The reference plays the last one, so the model
    // expected to sound must come last.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [max_value, model] : submodels)
        list.push_back ({ { "max_value", max_value }, { "model", model } });
    auto doc = document ("SlimmableContainer", { { "submodels", list } }, {});
    setRate (doc, sample_rate);
    return doc;
}

// Picks the reference by the document's architecture. A sequence feeds each child's output to the
// next, and with no children returns the input as it came. A container needs at least one
// submodel, and its max_value limits play no part here. Composites may hold one another, as both
// go back through this function.
Signal referenceOutput (const nlohmann::json& doc, const Signal& input)
{
    const auto architecture = doc.at ("architecture").get<std::string>();
    if (architecture == "Linear")
        return referenceLinear (doc, input);
    if (architecture == "LSTM")
        return referenceLstm (doc, input);
    if (architecture == "ConvNet")
        return referenceConvNet (doc, input);
    if (architecture == "Sequential")
    {
        Signal s = input;
        for (const auto& child : doc.at ("config").at ("models"))
            s = referenceOutput (child, s);
        return s;
    }
    if (architecture == "SlimmableContainer")
        return referenceOutput (doc.at ("config").at ("submodels").back().at ("model"), input);
    if (architecture == "WaveNet")
        return referenceWaveNet (doc, input);
    throw std::runtime_error ("reference: architecture not covered: " + architecture);
}

} // namespace namtest
