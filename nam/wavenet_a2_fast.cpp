// The fixed 23-layer "A2" WaveNet shape as a dedicated model: the channel
// count is a template parameter and the layers run in the processor's row of
// kernels (nam/simd), whose loops have fixed trip counts and keep each block
// of frames in registers through a whole layer. The per-layer rings are
// power-of-two sized with a mirror of one block row appended, letting each
// tap read its frames as one run.
// It reads the same weight list as the generic WaveNet and computes the
// same function to float rounding.

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/FixedShapeModels.h"
#include "nam/simd/Kernels.h"
#include "nam/wavenet.h"

namespace nam::wavenet::a2_fast
{

// Recognises configs of one exact shape and builds the matching model for 3 or 8 channels.
// is_a2_shape is the gate: create_a2_fast_config runs it and keeps the channel count in an
// A2FastConfig, whose create picks the template instance. The model's constructor unpacks the
// weight stream into its own arrays, and _size_layers then allocates the rings and publishes raw
// pointers to them through state. The two tables here serve both the gate and the constructor, so
// an accepted config and the layers built for it agree.
const int kKernelSizes[23] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
const int kDilations[23] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };

namespace
{
using nlohmann::json;

constexpr int kLayers = simd::kA2Layers;
constexpr int kHeadTaps = simd::kA2HeadTaps;
constexpr int kHeadLookback = kHeadTaps - 1;
// No slope is handed over through state, so a config with a different one has to be refused by
// is_a2_shape.
constexpr float kSlope = 0.01f;

bool matchesTable (const json& layer, const char* key, const int* table)
{
    if (! layer.contains (key))
        return false;
    const json& v = layer.at (key);
    if (! v.is_array() || v.size() != kLayers)
        return false;
    for (int i = 0; i < kLayers; ++i)
        if (! v.at (static_cast<size_t> (i)).is_number_integer() || v.at (static_cast<size_t> (i)).get<long long>() != table[i])
            return false;
    return true;
}

// An absent key, null, false and an object with active set to false all mean that no FiLM is
// applied. Other value types, such as true or a number, make the shape check fail.
bool inactiveFiLM (const json& layer, const char* key)
{
    if (! layer.contains (key))
        return true;
    const json& v = layer.at (key);
    if (v.is_null() || (v.is_boolean() && ! v.get<bool>()))
        return true;
    return v.is_object() && ! v.value ("active", false);
}

// C has to be 3 or 8, because the constructor takes the 3-channel kernel for whatever is not 8.
// The state member points into the arrays and vectors declared here, so resizing one of them means
// setting its pointer again.
template <int C>
class A2FastModel : public fixed_shape::FixedShapeModel<simd::A2State>
{
    static constexpr size_t kWidth = static_cast<size_t> (C); // the arrays' size

public:
    // Reads the weights in one fixed order: rechannel, then per layer the convolution, its bias,
    // the mixin, the 1x1 and its bias, and last the head weights, bias and scale. For C = 3 the
    // kernel sizes add up to 156, which gives 3 + 156 * 9 + 23 * (9 + 3 * 3) = 1821 weights before
    // the head.
    A2FastModel (std::vector<float> weights, double expected_rate)
        : FixedShapeModel (C == 8 ? simd::active_kernels().a2_piece_8 : simd::active_kernels().a2_piece_3, expected_rate)
    {
        for (int l = 0; l < kLayers; ++l)
        {
            auto& layer = layers[static_cast<size_t> (l)];
            layer.kernel_size = kKernelSizes[l];
            layer.dilation = kDilations[l];
            // The oldest tap lies this many frames back: kernel 6 with dilation 239 gives 5 * 239
            // = 1195, kernel 15 with dilation 13 gives 14 * 13 = 182.
            layer.lookback = (layer.kernel_size - 1) * layer.dilation;
            layer.conv_weight.assign (static_cast<size_t> (layer.kernel_size * C * C), 0.0f);
        }
        size_t pos = 0;
        auto next = [&weights, &pos] {
            // Tested before each read, so a short list fails at the first missing weight instead
            // of reading past its end.
            if (pos >= weights.size())
                throw std::runtime_error ("A2FastModel: weight stream exhausted");
            return weights[pos++];
        };
        for (int i = 0; i < C; ++i)
            rechannel_weight[static_cast<size_t> (i)] = next();
        for (auto& layer : layers)
        {
            const int K = layer.kernel_size;
            // The stream runs output, input, tap, while the store is tap, input, output, which
            // puts the C output weights of one input side by side. For C = 3 and K = 6, output 1,
            // input 2, tap 4 is read at offset (1 * 3 + 2) * 6 + 4 = 34 and stored at (4 * 3 + 2)
            // * 3 + 1 = 43.
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    for (int k = 0; k < K; ++k)
                        layer.conv_weight[static_cast<size_t> ((k * C + j) * C + i)] = next();
            for (int i = 0; i < C; ++i)
                layer.conv_bias[static_cast<size_t> (i)] = next();
            for (int i = 0; i < C; ++i)
                layer.mixin_weight[static_cast<size_t> (i)] = next();
            // Transposed on the way in: with C = 3 the second weight read (output 0, input 1) is
            // stored at index 3.
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    layer.layer1x1_weight[static_cast<size_t> (j * C + i)] = next();
            for (int i = 0; i < C; ++i)
                layer.layer1x1_bias[static_cast<size_t> (i)] = next();
        }
        // The stream gives all taps of one channel in turn, the store keeps the channels of one
        // tap together: for C = 3, channel 1 of tap 2 goes to index 7.
        for (int j = 0; j < C; ++j)
            for (int k = 0; k < kHeadTaps; ++k)
                head_weight[static_cast<size_t> (k * C + j)] = next();
        // The scale in use is the one from the weight list. The head_scale of the config is merely
        // checked to be a number.
        state.head_bias = next();
        state.head_scale = next();
        // Leftover weights mean that the list belongs to another shape, even though each read
        // above succeeded.
        if (pos != weights.size())
            throw std::runtime_error ("A2FastModel: " + std::to_string (weights.size() - pos) + " weights left over after the head scale");

        // One frame plus the reach of all convolutions in series. The layers add 5 * 1227 = 6135
        // for the kernels of 6 and 14 * 14 = 196 for the two kernels of 15, so the total is 6332 +
        // kHeadLookback.
        prewarm_samples = 1 + kHeadLookback;
        for (const auto& layer : layers)
            prewarm_samples += layer.lookback;
    }

private:
    // Sizes the buffers first and takes their data pointers afterwards, since resizing a vector
    // can move its storage. The write positions start at the lookback, which leaves that many
    // earlier frames in front of the first write for the taps to read.
    void _size_layers (const fixed_shape::BlockSizing& block) override
    {
        const int stride = block.stride;
        block.sizeRows (residual, C);
        block.sizeRows (head_sum, C);
        for (int l = 0; l < kLayers; ++l)
        {
            auto& layer = layers[static_cast<size_t> (l)];
            auto& view = state.layers[l];
            const int size = block.sizeRings (layer.history, C, layer.lookback);
            // The initialiser is positional and must follow the field order of the view. Masking
            // with size - 1 wraps correctly because the size is a power of two, and the distance
            // between two channels' rings includes the mirror: a ring of 2048 with a stride of 64
            // gives mask 2047 and ring stride 2112.
            view = { layer.conv_weight.data(), layer.conv_bias.data(), layer.mixin_weight.data(), layer.layer1x1_weight.data(),
                     layer.layer1x1_bias.data(), layer.history.data(), layer.kernel_size, layer.dilation, size - 1, size + stride,
                     layer.lookback };
        }
        const int headSize = block.sizeRings (head_history, C, kHeadLookback);
        state.rechannel_weight = rechannel_weight.data();
        state.head_weight = head_weight.data();
        state.head_history = head_history.data();
        state.head_ring_mask = headSize - 1;
        state.head_ring_stride = headSize + stride;
        state.head_write_pos = kHeadLookback;
        state.residual = residual.data();
        state.head_sum = head_sum.data();
    }

    // Puts the saved steady frames back into the rings and returns the write positions to where
    // _size_layers set them. Until _cache_steady_frames has run, the saved frames are the zeros of
    // their initialisers, so the history is silence.
    void _refill_rings() override
    {
        for (int l = 0; l < kLayers; ++l)
        {
            fillRings (layers[static_cast<size_t> (l)].history, state.layers[l].ring_stride, layers[static_cast<size_t> (l)].steady_frame);
            state.layers[l].write_pos = layers[static_cast<size_t> (l)].lookback;
        }
        fillRings (head_history, state.head_ring_stride, head_steady_frame);
        state.head_write_pos = kHeadLookback;
    }

    // Saves the newest frame of each ring, the one just before the write position, for
    // _refill_rings to spread out again. The mask handles the wrap: at position 0 in a ring of
    // 2048, -1 & 2047 gives 2047.
    void _cache_steady_frames() override
    {
        for (int l = 0; l < kLayers; ++l)
        {
            const auto& view = state.layers[l];
            lastFrame (layers[static_cast<size_t> (l)].history, view.ring_stride, (view.write_pos - 1) & view.ring_mask,
                       layers[static_cast<size_t> (l)].steady_frame);
        }
        lastFrame (head_history, state.head_ring_stride, (state.head_write_pos - 1) & state.head_ring_mask, head_steady_frame);
    }

    // Owns the storage that the view with the same index in state.layers points into.
    struct Layer
    {
        int kernel_size = 6, dilation = 1, lookback = 0;
        std::vector<float> conv_weight; // [tap][input][output]
        std::array<float, kWidth> conv_bias {};
        std::array<float, kWidth> mixin_weight {};
        std::array<float, kWidth * kWidth> layer1x1_weight {}; // [input][output]
        std::array<float, kWidth> layer1x1_bias {};
        std::vector<float> history; // one ring and mirror per channel
        std::array<float, kWidth> steady_frame {};
    };

    // This and lastFrame tie the frame length to kWidth, so a frame of another channel count does
    // not compile.
    static void fillRings (std::vector<float>& rings, int ringStride, const std::array<float, kWidth>& frame)
    {
        fixed_shape::fillRings (rings.data(), C, ringStride, frame.data());
    }

    static void lastFrame (const std::vector<float>& rings, int ringStride, int frame, std::array<float, kWidth>& out)
    {
        fixed_shape::lastFrame (rings.data(), C, ringStride, frame, out.data());
    }

    std::array<Layer, kLayers> layers;
    std::array<float, kWidth> rechannel_weight {};
    std::array<float, static_cast<size_t> (kHeadTaps) * kWidth> head_weight {};
    std::vector<float> head_history;
    std::array<float, kWidth> head_steady_frame {};
    std::vector<float> residual, head_sum;
};

// The channel count stays 0 until create_a2_fast_config sets it, and create throws for a count
// other than 3 or 8.
struct A2FastConfig : ModelConfig
{
    int channels = 0;
    std::unique_ptr<DSP> create (std::vector<float> weights, double expected_sample_rate) override
    {
        if (channels == 3)
            return std::make_unique<A2FastModel<3>> (std::move (weights), expected_sample_rate);
        if (channels == 8)
            return std::make_unique<A2FastModel<8>> (std::move (weights), expected_sample_rate);
        throw std::runtime_error ("A2FastConfig: unsupported channel count " + std::to_string (channels));
    }
};
} // namespace

// Returns false at the first departure from what the constructor and kernels assume, which leaves
// the config to the more general paths. A present key of the wrong type can make json's value()
// throw instead. The channel count is written to channels_out after the last check, so a refusal
// leaves it untouched.
bool is_a2_shape (const json& config, int* channels_out)
{
    if (! config.is_object())
        return false;
    if (! config.contains ("layers") || ! config.at ("layers").is_array() || config.at ("layers").size() != 1)
        return false;
    if (config.contains ("head") && ! config.at ("head").is_null())
        return false;
    if (config.contains ("condition_dsp") && ! config.at ("condition_dsp").is_null())
        return false;
    if (! config.contains ("head_scale") || ! config.at ("head_scale").is_number())
        return false;
    if (config.value ("in_channels", 1) != 1)
        return false;
    const json& layer = config.at ("layers").at (0);
    if (layer.value ("input_size", 0) != 1 || layer.value ("condition_size", 0) != 1)
        return false;
    // Missing keys read as 0, so a config without both sizes fails the test for 3 or 8, and one
    // that omits just the bottleneck fails the equality.
    const int channels = layer.value ("channels", 0);
    if (channels != layer.value ("bottleneck", 0) || (channels != 3 && channels != 8))
        return false;
    if (! matchesTable (layer, "kernel_sizes", kKernelSizes) || ! matchesTable (layer, "dilations", kDilations))
        return false;

    if (! layer.contains ("activation") || ! layer.at ("activation").is_array() || layer.at ("activation").size() != kLayers)
        return false;
    for (const auto& a : layer.at ("activation"))
    {
        if (! a.is_object() || a.value ("type", std::string()) != "LeakyReLU")
            return false;
        const float slope = a.value ("negative_slope", 0.0f);
        // Written as a negated <= so that a NaN slope is refused as well. A missing slope reads as
        // 0 and is off by 0.01, far outside the tolerance.
        if (! (std::fabs (slope - kSlope) <= 1e-7f))
            return false;
    }

    // Absent or null passes. Otherwise it must be an array of 23 entries that all say "none"; the
    // plain string "none" is not matched here and goes to the general parser.
    if (layer.contains ("gating_mode") && ! layer.at ("gating_mode").is_null())
    {
        const json& g = layer.at ("gating_mode");
        if (! g.is_array())
            return false;
        for (const auto& e : g)
            if (! e.is_string() || e.get<std::string>() != "none")
                return false;
        if (g.size() != kLayers)
            return false;
    }
    if (layer.contains ("gated") && layer.at ("gated").is_boolean() && layer.at ("gated").get<bool>())
        return false;
    if (layer.contains ("secondary_activation") && ! layer.at ("secondary_activation").is_null())
    {
        const json& s = layer.at ("secondary_activation");
        if (! s.is_array())
            return false;
        for (const auto& e : s)
            if (! e.is_null())
                return false;
        if (s.size() != kLayers)
            return false;
    }
    if (layer.contains ("head1x1") && layer.at ("head1x1").is_object() && layer.at ("head1x1").value ("active", false))
        return false;
    if (! layer.contains ("layer1x1") || ! layer.at ("layer1x1").is_object())
        return false;
    // The constructor reads a full C by C matrix for each 1x1, so it has to be active and
    // ungrouped.
    const json& l1 = layer.at ("layer1x1");
    if (! l1.value ("active", false) || l1.value ("groups", 1) != 1)
        return false;
    if (! layer.contains ("head") || ! layer.at ("head").is_object())
        return false;
    // The constructor reads one head bias unconditionally, and state is given no head dilation, so
    // a head without a bias or with a dilation other than 1 cannot be represented.
    const json& head = layer.at ("head");
    if (head.value ("out_channels", 0) != 1 || head.value ("kernel_size", 0) != kHeadTaps || head.value ("head_dilation", 1) != 1
        || ! head.value ("bias", false))
        return false;
    // The constructor takes no FiLM weights from the stream, so an active one would shift the
    // reading of the weights after it.
    for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film", "activation_pre_film",
                             "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
        if (! inactiveFiLM (layer, key))
            return false;
    // Grouped convolutions have fewer weights than the full matrices read by the constructor.
    if (layer.value ("groups_input", 1) != 1 || layer.value ("groups_input_mixin", 1) != 1)
        return false;
    if (layer.contains ("slimmable") && ! layer.at ("slimmable").is_null())
        return false;
    if (channels_out != nullptr)
        *channels_out = channels;
    return true;
}

// Checks the shape again even if the caller has done so, because the channel count comes from that
// check. The sample rate is unused here and reaches the model through A2FastConfig::create.
std::unique_ptr<ModelConfig> create_a2_fast_config (const json& config, double)
{
    int channels = 0;
    if (! is_a2_shape (config, &channels))
        throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
    auto result = std::make_unique<A2FastConfig>();
    result->channels = channels;
    return result;
}

} // namespace nam::wavenet::a2_fast
