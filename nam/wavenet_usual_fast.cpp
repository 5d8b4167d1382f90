// The usual capture shape as a model of its own: two arrays of ten layers of
// kernel 3 (dilations 1 to 512), the first array fed by the input, the second
// by the first one's output and head, each layer's head output its activated
// signal. The configuration is read and checked by the generic reader, so a
// document of this shape gets the same errors as any other; the layers then
// run in the processor's row of kernels (nam/simd), with the same weight list
// as the generic WaveNet and the same function to float rounding.
//
// The rings are power-of-two sized with a mirror of one block row appended,
// as the A2 shape's, so each tap reads its frames as one run.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/FixedShapeModels.h"
#include "nam/simd/Kernels.h"
#include "nam/wavenet.h"

namespace nam::wavenet::usual_fast
{

namespace
{
using activations::ActivationConfig;
using activations::ActivationType;

constexpr int kLayers = simd::kDilatedLayers;
constexpr int kKernelSize = 3;
const int kDilations[kLayers] = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };

// The activations the rows compute; a PReLU whose slope list does not
// match the channels goes to the generic layer, which refuses it.
bool supportedActivation (const ActivationConfig& a, int channels)
{
    if (a.type == ActivationType::PReLU && a.negative_slopes.has_value() && static_cast<int> (a.negative_slopes->size()) != channels)
        return false;
    return true;
}

bool inactive (const _FiLMParams& film) { return ! film.active; }

bool usualArray (const LayerArrayParams& p, int inputs)
{
    if (p.input_size != inputs || p.condition_size != 1 || ! simd::dilated_channels_supported (p.channels) || p.bottleneck != p.channels)
        return false;
    if (p.kernel_sizes.size() != kLayers || p.dilations.size() != kLayers)
        return false;
    for (int l = 0; l < kLayers; ++l)
        if (p.kernel_sizes[static_cast<size_t> (l)] != kKernelSize || p.dilations[static_cast<size_t> (l)] != kDilations[l])
            return false;
    if (p.head_kernel_size != 1 || p.groups_input != 1 || p.groups_input_mixin != 1)
        return false;
    if (! p.layer1x1.active || p.layer1x1.groups != 1 || p.head1x1.active)
        return false;
    for (const _FiLMParams* film : { &p.conv_pre_film, &p.conv_post_film, &p.input_mixin_pre_film, &p.input_mixin_post_film,
                                     &p.activation_pre_film, &p.activation_post_film, &p.layer1x1_post_film, &p.head1x1_post_film })
        if (! inactive (*film))
            return false;
    for (int l = 0; l < kLayers; ++l)
    {
        const GatingMode mode = p.gating_modes[static_cast<size_t> (l)];
        if (mode == GatingMode::BLENDED)
            return false;
        if (! supportedActivation (p.activation_configs[static_cast<size_t> (l)], p.channels))
            return false;
        if (mode == GatingMode::GATED && ! supportedActivation (p.secondary_activation_configs[static_cast<size_t> (l)], p.channels))
            return false;
    }
    return true;
}

class UsualFastModel : public fixed_shape::FixedShapeModel<simd::DilatedState>
{
public:
    UsualFastModel (const std::vector<LayerArrayParams>& params, std::vector<float> weights, double expected_rate)
        : FixedShapeModel (simd::active_kernels().dilated_piece, expected_rate)
    {
        WaveNet::check_weight_list (WaveNet::weight_count (params, std::nullopt), static_cast<long long> (weights.size()));
        auto next = weights.begin();
        prewarm_samples = 1;
        for (size_t a = 0; a < arrays.size(); ++a)
        {
            const LayerArrayParams& p = params[a];
            Array& array = arrays[a];
            const int C = p.channels, in = p.input_size, H = p.head_size;
            array.channels = C;
            array.inputs = in;
            array.head_outputs = H;
            // Conv1x1 and Conv1D read output-major, then input, then tap.
            array.rechannel_weight.assign (static_cast<size_t> (in * C), 0.0f);
            for (int r = 0; r < C; ++r)
                for (int k = 0; k < in; ++k)
                    array.rechannel_weight[static_cast<size_t> (k * C + r)] = *next++;
            for (int l = 0; l < kLayers; ++l)
            {
                Layer& layer = array.layers[static_cast<size_t> (l)];
                const bool gated = p.gating_modes[static_cast<size_t> (l)] == GatingMode::GATED;
                const int M = gated ? 2 * C : C;
                layer.gated = gated;
                layer.dilation = kDilations[l];
                layer.lookback = (kKernelSize - 1) * layer.dilation;
                prewarm_samples += layer.lookback;
                layer.conv_weight.assign (static_cast<size_t> (kKernelSize * C * M), 0.0f);
                for (int r = 0; r < M; ++r)
                    for (int j = 0; j < C; ++j)
                        for (int k = 0; k < kKernelSize; ++k)
                            layer.conv_weight[static_cast<size_t> ((k * C + j) * M + r)] = *next++;
                layer.conv_bias.assign (next, next + M);
                next += M;
                layer.mixin_weight.assign (next, next + M);
                next += M;
                layer.layer1x1_weight.assign (static_cast<size_t> (C * C), 0.0f);
                for (int r = 0; r < C; ++r)
                    for (int k = 0; k < C; ++k)
                        layer.layer1x1_weight[static_cast<size_t> (k * C + r)] = *next++;
                layer.layer1x1_bias.assign (next, next + C);
                next += C;
                layer.primary = activationData (p.activation_configs[static_cast<size_t> (l)], C, layer.primary_slopes);
                if (gated)
                    layer.secondary = activationData (p.secondary_activation_configs[static_cast<size_t> (l)], C, layer.secondary_slopes);
            }
            array.head_weight.assign (static_cast<size_t> (C * H), 0.0f);
            for (int r = 0; r < H; ++r)
                for (int j = 0; j < C; ++j)
                    array.head_weight[static_cast<size_t> (j * H + r)] = *next++;
            array.has_head_bias = p.head_bias;
            array.head_bias.assign (static_cast<size_t> (H), 0.0f);
            if (p.head_bias)
                for (int r = 0; r < H; ++r)
                    array.head_bias[static_cast<size_t> (r)] = *next++;
        }
        state.head_scale = *next++;
    }

private:
    void _size_layers (const fixed_shape::BlockSizing& block) override
    {
        const int stride = block.stride;
        int widest = 0;
        for (size_t a = 0; a < arrays.size(); ++a)
        {
            Array& array = arrays[a];
            simd::DilatedArray& view = state.arrays[a];
            const int C = array.channels;
            widest = std::max (widest, C);
            block.sizeRows (array.residual, C);
            block.sizeRows (array.head_sum, C);
            for (int l = 0; l < kLayers; ++l)
            {
                Layer& layer = array.layers[static_cast<size_t> (l)];
                const int size = block.sizeRings (layer.history, C, layer.lookback);
                layer.write_pos = layer.lookback;
                // Nothing reads the second array's last residual output.
                const bool residual = a == 0 || l + 1 < kLayers;
                view.layers[l] = { layer.conv_weight.data(), layer.conv_bias.data(), layer.mixin_weight.data(), layer.layer1x1_weight.data(),
                                   layer.layer1x1_bias.data(), layer.history.data(), layer.dilation, size - 1, size + stride, layer.lookback,
                                   layer.gated, residual, layer.primary, layer.secondary };
            }
            view.inputs = array.inputs;
            view.channels = C;
            view.head_outputs = array.head_outputs;
            view.rechannel_weight = array.rechannel_weight.data();
            view.head_weight = array.head_weight.data();
            view.head_bias = array.has_head_bias ? array.head_bias.data() : nullptr;
            view.residual = array.residual.data();
            view.head_sum = array.head_sum.data();
        }
        scratch.assign (static_cast<size_t> (2 * widest * simd::kA2BlockFrames), 0.0f);
        state.scratch = scratch.data();
    }

    void _refill_rings() override
    {
        for (size_t a = 0; a < arrays.size(); ++a)
            for (int l = 0; l < kLayers; ++l)
            {
                Layer& layer = arrays[a].layers[static_cast<size_t> (l)];
                fixed_shape::fillRings (layer.history.data(), arrays[a].channels, state.arrays[a].layers[l].ring_stride, layer.steady_frame.data());
                state.arrays[a].layers[l].write_pos = layer.lookback;
            }
    }

    void _cache_steady_frames() override
    {
        for (size_t a = 0; a < arrays.size(); ++a)
            for (int l = 0; l < kLayers; ++l)
            {
                Layer& layer = arrays[a].layers[static_cast<size_t> (l)];
                const simd::DilatedLayer& view = state.arrays[a].layers[l];
                layer.steady_frame.assign (static_cast<size_t> (arrays[a].channels), 0.0f);
                fixed_shape::lastFrame (layer.history.data(), arrays[a].channels, view.ring_stride, (view.write_pos - 1) & view.ring_mask,
                                        layer.steady_frame.data());
            }
    }

    struct Layer
    {
        bool gated = false;
        int dilation = 1, lookback = 0;
        std::vector<float> conv_weight; // [tap][input][output]
        std::vector<float> conv_bias, mixin_weight, layer1x1_weight, layer1x1_bias;
        std::vector<float> primary_slopes, secondary_slopes;
        simd::DilatedActivationData primary {}, secondary {};
        std::vector<float> history; // one ring and mirror per channel
        std::vector<float> steady_frame;
        int write_pos = 0;
    };

    struct Array
    {
        std::array<Layer, kLayers> layers;
        int channels = 0, inputs = 0, head_outputs = 0;
        bool has_head_bias = false;
        std::vector<float> rechannel_weight, head_weight, head_bias, residual, head_sum;
    };

    // The layer's activation as the shared activation objects take it:
    // a PReLU of one slope gives every channel that slope.
    static simd::DilatedActivationData activationData (const ActivationConfig& config, int channels, std::vector<float>& slopes)
    {
        simd::DilatedActivationData d {};
        d.type = config.type;
        d.slope = config.negative_slope.value_or (0.01f);
        if (config.type == ActivationType::PReLU)
        {
            if (config.negative_slopes.has_value())
                slopes = *config.negative_slopes;
            else
                slopes.assign (static_cast<size_t> (channels), config.negative_slope.value_or (0.01f));
            d.slopes = slopes.data();
        }
        d.min_val = config.min_val.value_or (-1.0f);
        d.max_val = config.max_val.value_or (1.0f);
        d.min_slope = config.min_slope.value_or (0.01f);
        d.max_slope = config.max_slope.value_or (0.01f);
        return d;
    }

    std::array<Array, 2> arrays;
    std::vector<float> scratch;
};

struct UsualFastConfig : ModelConfig
{
    std::vector<LayerArrayParams> layer_array_params;
    std::unique_ptr<DSP> create (std::vector<float> weights, double expected_sample_rate) override
    {
        return std::make_unique<UsualFastModel> (layer_array_params, std::move (weights), expected_sample_rate);
    }
};
} // namespace

bool is_usual_shape (const WaveNetConfig& config)
{
    if (config.in_channels != 1 || config.condition_dsp || config.with_head || config.head_params.has_value())
        return false;
    const auto& arrays = config.layer_array_params;
    if (arrays.size() != 2)
        return false;
    if (! usualArray (arrays[0], 1) || ! usualArray (arrays[1], arrays[0].channels))
        return false;
    // The second array's head sum starts from the first one's head.
    return arrays[0].head_size == arrays[1].channels && arrays[1].head_size == 1;
}

std::unique_ptr<ModelConfig> create_usual_fast_config (WaveNetConfig config)
{
    if (! is_usual_shape (config))
        throw std::runtime_error ("create_usual_fast_config: config does not match the usual shape");
    auto result = std::make_unique<UsualFastConfig>();
    result->layer_array_params = std::move (config.layer_array_params);
    return result;
}

} // namespace nam::wavenet::usual_fast
