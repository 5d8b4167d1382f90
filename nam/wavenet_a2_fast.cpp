// The fixed 23-layer "A2" WaveNet shape as a dedicated model: channel count
// and kernel sizes are template parameters, so every loop has a fixed trip
// count and the per-layer rings are power-of-two sized with a mirror of the
// maximum block appended, letting each tap read its frames as one run.
// It reads the same weight list as the generic WaveNet and computes the
// same function to float rounding.

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "nam/wavenet.h"

namespace nam::wavenet::a2_fast
{

const int kKernelSizes[23] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
const int kDilations[23] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };

namespace
{
using nlohmann::json;

constexpr int kLayers = 23;
constexpr int kHeadTaps = 16;
constexpr int kHeadLookback = kHeadTaps - 1;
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

bool inactiveFiLM (const json& layer, const char* key)
{
    if (! layer.contains (key))
        return true;
    const json& v = layer.at (key);
    if (v.is_null() || (v.is_boolean() && ! v.get<bool>()))
        return true;
    return v.is_object() && ! v.value ("active", false);
}

int ringSizeFor (int frames)
{
    int size = 1;
    while (size < frames)
        size *= 2;
    return size;
}

template <int C>
class A2FastModel : public DSP
{
public:
    A2FastModel (std::vector<float> weights, double expected_sample_rate) : DSP (1, 1, expected_sample_rate)
    {
        for (int l = 0; l < kLayers; ++l)
        {
            auto& layer = layers[static_cast<size_t> (l)];
            layer.kernel_size = kKernelSizes[l];
            layer.dilation = kDilations[l];
            layer.lookback = (layer.kernel_size - 1) * layer.dilation;
            layer.conv_weight.assign (static_cast<size_t> (layer.kernel_size * C * C), 0.0f);
        }
        size_t pos = 0;
        auto next = [&weights, &pos] {
            if (pos >= weights.size())
                throw std::runtime_error ("A2FastModel: weight stream exhausted");
            return weights[pos++];
        };
        for (int i = 0; i < C; ++i)
            rechannel_weight[i] = next();
        for (auto& layer : layers)
        {
            const int K = layer.kernel_size;
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    for (int k = 0; k < K; ++k)
                        layer.conv_weight[static_cast<size_t> ((k * C + j) * C + i)] = next();
            for (int i = 0; i < C; ++i)
                layer.conv_bias[i] = next();
            for (int i = 0; i < C; ++i)
                layer.mixin_weight[i] = next();
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    layer.layer1x1_weight[j * C + i] = next();
            for (int i = 0; i < C; ++i)
                layer.layer1x1_bias[i] = next();
        }
        for (int j = 0; j < C; ++j)
            for (int k = 0; k < kHeadTaps; ++k)
                head_weight[k * C + j] = next();
        head_bias = next();
        head_scale = next();
        if (pos != weights.size())
            throw std::runtime_error ("A2FastModel: " + std::to_string (weights.size() - pos) + " weights left over after the head scale");

        prewarm_samples = 1 + kHeadLookback;
        for (const auto& layer : layers)
            prewarm_samples += layer.lookback;
    }

    int GetPrewarmSamples() override { return prewarm_samples; }

    void SetMaxBufferSize (int n) override
    {
        DSP::SetMaxBufferSize (n);
        const size_t frames = static_cast<size_t> (std::max (n, 0));
        residual.assign (frames * C, 0.0f);
        head_sum.assign (frames * C, 0.0f);
        layer_out.assign (frames * C, 0.0f);
        input_copy.assign (frames, 0.0f);
        out_buffer.assign (frames, 0.0f);
        for (auto& layer : layers)
        {
            layer.ring_size = ringSizeFor (n + layer.lookback);
            layer.ring_mask = layer.ring_size - 1;
            layer.history.assign (static_cast<size_t> (layer.ring_size + n) * C, 0.0f);
            layer.write_pos = layer.lookback;
        }
        head_ring_size = ringSizeFor (n + kHeadLookback);
        head_ring_mask = head_ring_size - 1;
        head_history.assign (static_cast<size_t> (head_ring_size + n) * C, 0.0f);
        head_write_pos = kHeadLookback;
    }

    void process (float** input, float** output, int n) GRIVO_NONBLOCKING override
    {
        // The rings and buffers hold the prepared maximum: a longer call is
        // taken in pieces of that size, and an unsized model gives silence.
        if (max_buffer_size <= 0)
        {
            std::fill (output[0], output[0] + std::max (0, n), 0.0f);
            return;
        }
        for (int done = 0; done < n; done += max_buffer_size)
            _process_piece (input[0] + done, output[0] + done, std::min (max_buffer_size, n - done));
    }

    void _process_piece (const float* x, float* y, int n) GRIVO_NONBLOCKING
    {
        for (int t = 0; t < n; ++t)
        {
            input_copy[static_cast<size_t> (t)] = x[t];
            for (int c = 0; c < C; ++c)
                residual[static_cast<size_t> (t * C + c)] = x[t] * rechannel_weight[c];
        }
        std::fill (head_sum.begin(), head_sum.begin() + n * C, 0.0f);

        for (auto& layer : layers)
        {
            writeRing (layer.history, layer.ring_size, layer.ring_mask, layer.write_pos, residual.data(), n);
            if (layer.kernel_size == 6)
                _layer_forward_k<6> (layer, n);
            else
                _layer_forward_k<15> (layer, n);
        }

        writeRing (head_history, head_ring_size, head_ring_mask, head_write_pos, head_sum.data(), n);
        for (int t = 0; t < n; ++t)
        {
            float s = head_bias;
            for (int k = 0; k < kHeadTaps; ++k)
            {
                const float* frame = head_history.data() + static_cast<size_t> ((head_write_pos - n - kHeadLookback + t + k) & head_ring_mask) * C;
                for (int j = 0; j < C; ++j)
                {
                    const float product = frame[j] * head_weight[k * C + j];
                    s = s + product;
                }
            }
            out_buffer[static_cast<size_t> (t)] = s * head_scale;
        }
        std::copy (out_buffer.begin(), out_buffer.begin() + n, y);
    }

    void prewarm() override
    {
        if (prewarmed)
        {
            for (auto& layer : layers)
            {
                fillFrames (layer.history, layer.steady_frame);
                layer.write_pos = layer.lookback;
            }
            fillFrames (head_history, head_steady_frame);
            head_write_pos = kHeadLookback;
            return;
        }
        DSP::prewarm();
        for (auto& layer : layers)
            copyFrame (layer.history, (layer.write_pos - 1) & layer.ring_mask, layer.steady_frame);
        copyFrame (head_history, (head_write_pos - 1) & head_ring_mask, head_steady_frame);
        prewarmed = true;
    }

private:
    struct Layer
    {
        int kernel_size = 6, dilation = 1, lookback = 0;
        std::vector<float> conv_weight; // [tap][input][output]
        std::array<float, C> conv_bias {};
        std::array<float, C> mixin_weight {};
        std::array<float, C * C> layer1x1_weight {}; // [input][output]
        std::array<float, C> layer1x1_bias {};
        std::vector<float> history;
        std::array<float, C> steady_frame {};
        int ring_size = 1, ring_mask = 0, write_pos = 0;
    };

    void writeRing (std::vector<float>& ring, int size, int mask, int& pos, const float* frames, int n)
    {
        for (int t = 0; t < n; ++t)
        {
            float* dst = ring.data() + static_cast<size_t> ((pos + t) & mask) * C;
            for (int c = 0; c < C; ++c)
                dst[c] = frames[t * C + c];
        }
        std::copy (ring.begin(), ring.begin() + static_cast<long> (max_buffer_size) * C, ring.begin() + static_cast<long> (size) * C);
        pos = (pos + n) & mask;
    }

    template <typename Frame>
    static void fillFrames (std::vector<float>& ring, const Frame& frame)
    {
        for (size_t f = 0; f < ring.size(); f += C)
            for (int c = 0; c < C; ++c)
                ring[f + static_cast<size_t> (c)] = frame[static_cast<size_t> (c)];
    }

    template <typename Frame>
    static void copyFrame (const std::vector<float>& ring, int frame, Frame& out)
    {
        for (int c = 0; c < C; ++c)
            out[static_cast<size_t> (c)] = ring[static_cast<size_t> (frame * C + c)];
    }

    template <int K>
    void _layer_forward_k (Layer& layer, int n)
    {
        const int p = (layer.write_pos - n) & layer.ring_mask;
        const int d = layer.dilation;
        float* z = layer_out.data();
        for (int t = 0; t < n; ++t)
            for (int i = 0; i < C; ++i)
                z[t * C + i] = layer.conv_bias[static_cast<size_t> (i)];
        // Each tap is one C x C matrix times the C x n run of frames.
        Eigen::Map<Eigen::Matrix<float, C, Eigen::Dynamic>> Z (z, C, n);
        for (int k = 0; k < K; ++k)
        {
            const float* frames = layer.history.data() + static_cast<size_t> ((p - d * (K - 1 - k)) & layer.ring_mask) * C;
            const Eigen::Map<const Eigen::Matrix<float, C, C>> W (layer.conv_weight.data() + k * C * C);
            Z.noalias() += W * Eigen::Map<const Eigen::Matrix<float, C, Eigen::Dynamic>> (frames, C, n);
        }
        for (int t = 0; t < n; ++t)
        {
            float* zt = z + t * C;
            float* r = residual.data() + t * C;
            float* h = head_sum.data() + t * C;
            const float cond = input_copy[static_cast<size_t> (t)];
            for (int i = 0; i < C; ++i)
            {
                float v = zt[i] + cond * layer.mixin_weight[static_cast<size_t> (i)];
                v = v >= 0.0f ? v : kSlope * v;
                zt[i] = v;
                h[i] += v;
            }
            (void) r;
        }
        Eigen::Map<Eigen::Matrix<float, C, Eigen::Dynamic>> R (residual.data(), C, n);
        const Eigen::Map<const Eigen::Matrix<float, C, C>> L (layer.layer1x1_weight.data());
        const Eigen::Map<const Eigen::Matrix<float, C, 1>> bias (layer.layer1x1_bias.data());
        R.noalias() += L * Z;
        R.colwise() += bias;
    }

    std::array<Layer, kLayers> layers;
    std::array<float, C> rechannel_weight {};
    std::array<float, kHeadTaps * C> head_weight {};
    float head_bias = 0.0f;
    float head_scale = 1.0f;
    std::vector<float> head_history;
    std::array<float, C> head_steady_frame {};
    int head_ring_size = 1, head_ring_mask = 0, head_write_pos = 0;
    std::vector<float> residual, head_sum, layer_out, input_copy, out_buffer;
    int prewarm_samples = 0;
    bool prewarmed = false;
};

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
        if (! (std::fabs (slope - kSlope) <= 1e-7f))
            return false;
    }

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
    const json& l1 = layer.at ("layer1x1");
    if (! l1.value ("active", false) || l1.value ("groups", 1) != 1)
        return false;
    if (! layer.contains ("head") || ! layer.at ("head").is_object())
        return false;
    const json& head = layer.at ("head");
    if (head.value ("out_channels", 0) != 1 || head.value ("kernel_size", 0) != kHeadTaps || head.value ("head_dilation", 1) != 1
        || ! head.value ("bias", false))
        return false;
    for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film", "activation_pre_film",
                             "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
        if (! inactiveFiLM (layer, key))
            return false;
    if (layer.value ("groups_input", 1) != 1 || layer.value ("groups_input_mixin", 1) != 1)
        return false;
    if (layer.contains ("slimmable") && ! layer.at ("slimmable").is_null())
        return false;
    if (channels_out != nullptr)
        *channels_out = channels;
    return true;
}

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
