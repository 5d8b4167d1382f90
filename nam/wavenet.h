#pragma once

#include "common/Nonblocking.h"

// The WaveNet family: residual layers with gating and conditioning points,
// layer arrays with their head convolutions, the optional post-stack head,
// and the model that chains them. Everything is sized in SetMaxBufferSize;
// Process / process allocate nothing.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam::wavenet
{

enum class GatingMode
{
    NONE = 0,
    GATED = 1,
    BLENDED = 2
};

struct _FiLMParams
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

struct Layer1x1Params
{
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 1;
    int groups = 1;
};

struct LayerParams
{
    int condition_size = 1;
    int channels = 1;
    int bottleneck = 1;
    int kernel_size = 1;
    int dilation = 1;
    activations::ActivationConfig activation_config;
    GatingMode gating_mode = GatingMode::NONE;
    int groups_input = 1;
    int groups_input_mixin = 1;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    activations::ActivationConfig secondary_activation_config;
    _FiLMParams conv_pre_film, conv_post_film, input_mixin_pre_film, input_mixin_post_film, activation_pre_film,
        activation_post_film, layer1x1_post_film, head1x1_post_film;
};

struct LayerArrayParams
{
    LayerArrayParams (int input_size, int condition_size, int head_size, int head_dilation, int head_kernel_size, int channels,
                      int bottleneck, std::vector<int> kernel_sizes, std::vector<int> dilations,
                      std::vector<activations::ActivationConfig> activation_configs, std::vector<GatingMode> gating_modes,
                      bool head_bias, int groups_input, int groups_input_mixin, Layer1x1Params layer1x1, Head1x1Params head1x1,
                      std::vector<activations::ActivationConfig> secondary_activation_configs, _FiLMParams conv_pre_film,
                      _FiLMParams conv_post_film, _FiLMParams input_mixin_pre_film, _FiLMParams input_mixin_post_film,
                      _FiLMParams activation_pre_film, _FiLMParams activation_post_film, _FiLMParams layer1x1_post_film,
                      _FiLMParams head1x1_post_film);

    int input_size, condition_size, head_size, head_dilation, head_kernel_size, channels, bottleneck;
    std::vector<int> kernel_sizes, dilations;
    std::vector<activations::ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias;
    int groups_input, groups_input_mixin;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    std::vector<activations::ActivationConfig> secondary_activation_configs;
    _FiLMParams conv_pre_film, conv_post_film, input_mixin_pre_film, input_mixin_post_film, activation_pre_film,
        activation_post_film, layer1x1_post_film, head1x1_post_film;

    // Parameters of layer i of the array.
    LayerParams layer (size_t i) const;
    // Rows of every layer's head output.
    int head_input_channels() const { return head1x1.active ? head1x1.out_channels : bottleneck; }
};

struct HeadParams
{
    int in_channels = 1;
    int channels = 1;
    int out_channels = 1;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation_config;
};

} // namespace nam::wavenet

namespace nam::gating_activations
{

// primary(a) * secondary(b), frame by frame on the two halves of a column.
class GatingActivation
{
public:
    GatingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary, int channels);
    void apply (Eigen::MatrixXf& hidden, int num_frames);

private:
    std::shared_ptr<activations::Activation> _primary, _secondary;
    int _channels;
    Eigen::MatrixXf _a, _b;
};

// alpha * primary(x) + (1 - alpha) * x with alpha = secondary(b).
class BlendingActivation
{
public:
    BlendingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary, int channels);
    void apply (Eigen::MatrixXf& hidden, int num_frames);

private:
    std::shared_ptr<activations::Activation> _primary, _secondary;
    int _channels;
    Eigen::MatrixXf _x, _b, _raw;
};

} // namespace nam::gating_activations

namespace nam::wavenet::detail
{

class Layer
{
public:
    explicit Layer (const LayerParams& params);
    void set_weights_ (weights_it& weights);
    void SetMaxBufferSize (int max_frames);
    void Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int num_frames);

    const Eigen::MatrixXf& GetResidualOutput() const { return _residual_output; }
    const Eigen::MatrixXf& GetHeadOutput() const { return _head_output_is_hidden ? _hidden : _head_output; }
    Conv1D& GetConv() { return _conv; }
    const Conv1D& GetConv() const { return _conv; }

    static long long weight_count (const LayerParams& params);
    // The consistency checks of the constructor, without building anything.
    static void check_params (const LayerParams& params);

private:
    Conv1D _conv;
    Conv1x1 _input_mixin;
    std::unique_ptr<Conv1x1> _layer1x1;
    std::unique_ptr<Conv1x1> _head1x1;
    Eigen::MatrixXf _hidden;
    Eigen::MatrixXf _residual_output;
    Eigen::MatrixXf _head_output;
    std::shared_ptr<activations::Activation> _activation;
    GatingMode _gating_mode;
    int _bottleneck;
    bool _head_output_is_hidden;
    std::unique_ptr<gating_activations::GatingActivation> _gating;
    std::unique_ptr<gating_activations::BlendingActivation> _blending;
    std::unique_ptr<FiLM> _conv_pre_film, _conv_post_film, _input_mixin_pre_film, _input_mixin_post_film, _activation_pre_film,
        _activation_post_film, _layer1x1_post_film, _head1x1_post_film;
};

class LayerArray
{
public:
    explicit LayerArray (const LayerArrayParams& params);
    void set_weights_ (weights_it& weights);
    void SetMaxBufferSize (int max_frames);
    void Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int num_frames);
    void Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, const Eigen::MatrixXf& head_inputs, int num_frames);

    Eigen::MatrixXf& GetHeadOutputs() { return _head_rechannel.GetOutput(); }
    const Eigen::MatrixXf& GetHeadOutputs() const { return _head_rechannel.GetOutput(); }
    const Eigen::MatrixXf& GetArrayOutput() const { return _array_output; }
    long long get_receptive_field() const;
    int _get_channels() const { return _layers.empty() ? 0 : static_cast<int> (_layers.front().GetConv().get_in_channels()); }

    bool HasCachedPrewarmState() const;
    void PrewarmFromCache();
    void CacheStateAsPrewarmed();

    static long long weight_count (const LayerArrayParams& params);

private:
    void ProcessInner (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int num_frames);

    Conv1x1 _rechannel;
    std::vector<Layer> _layers;
    Eigen::MatrixXf _array_output;
    Eigen::MatrixXf _head_sum;
    Conv1D _head_rechannel;
    int _head_input_channels;
};

class Head
{
public:
    explicit Head (const HeadParams& params);
    void set_weights_ (weights_it& weights);
    void SetMaxBufferSize (int max_frames);
    void process (Eigen::MatrixXf& input, int num_frames);
    const Eigen::MatrixXf& GetOutput() const { return _stage_convs.back().GetOutput(); }
    long long receptive_field() const;

    bool HasCachedPrewarmState() const;
    void PrewarmFromCache();
    void CacheStateAsPrewarmed();

    static long long weight_count (const HeadParams& params);
    // The constructor's checks of the stages, without building anything.
    static void check_params (const HeadParams& params);

private:
    std::vector<Conv1D> _stage_convs;
    std::vector<std::shared_ptr<activations::Activation>> _stage_activations;
};

} // namespace nam::wavenet::detail

namespace nam::wavenet
{

class WaveNet : public DSP
{
public:
    WaveNet (int in_channels, const std::vector<LayerArrayParams>& layer_array_params, float head_scale, bool with_head,
             std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp,
             double expected_sample_rate);

    void prewarm() override;
    void process (float** input, float** output, int num_frames) GRIVO_NONBLOCKING override;
    int GetPrewarmSamples() override { return _prewarm_samples; }
    void SetPrewarmOnReset (bool prewarm) override;
    void SetMaxBufferSize (int max_buffer_size) override;

    bool HasCachedPrewarmState() const;
    void PrewarmFromCache();
    void CacheStateAsPrewarmed();
    float GetHeadScale() const { return _head_scale; }

    // The number of weights a model of these parameters reads, head scale included.
    static long long weight_count (const std::vector<LayerArrayParams>& layer_array_params, const std::optional<HeadParams>& head_params);
    // Refuses a weight list of another length than a model reads, with the
    // model's own messages.
    static void check_weight_list (long long expected, long long provided);

protected:
    virtual void _process_condition (int num_frames);
    virtual void _set_condition_array (float** input, int num_frames);
    virtual int _get_condition_dim() const { return in_channels; }

private:
    void set_weights_ (std::vector<float>& weights);
    void _process_piece (float** input, float** output, int num_frames) GRIVO_NONBLOCKING;

    Eigen::MatrixXf _condition_input;
    Eigen::MatrixXf _condition_output;
    std::unique_ptr<DSP> _condition_dsp;
    std::vector<std::vector<float>> _condition_dsp_input_buffers;
    std::vector<std::vector<float>> _condition_dsp_output_buffers;
    std::vector<float*> _condition_dsp_input_ptrs;
    std::vector<float*> _condition_dsp_output_ptrs;
    std::vector<detail::LayerArray> _layer_arrays;
    float _head_scale;
    std::unique_ptr<detail::Head> _post_stack_head;
    Eigen::MatrixXf _head_input;
    std::vector<float*> _piece_in;
    std::vector<float*> _piece_out;
    int _prewarm_samples = 0;
};

struct WaveNetConfig : public ModelConfig
{
    int in_channels = 1;
    std::vector<LayerArrayParams> layer_array_params;
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head_params;
    std::unique_ptr<DSP> condition_dsp;

    std::unique_ptr<DSP> create (std::vector<float> weights, double expected_sample_rate) override;
};

WaveNetConfig parse_config_json (const nlohmann::json& config, double expected_sample_rate);
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double expected_sample_rate);

} // namespace nam::wavenet

namespace nam::wavenet::a2_fast
{
bool is_a2_shape (const nlohmann::json& config, int* channels = nullptr);
std::unique_ptr<ModelConfig> create_a2_fast_config (const nlohmann::json& config, double expected_sample_rate);
} // namespace nam::wavenet::a2_fast

namespace nam::wavenet::usual_fast
{
// The usual capture shape: two arrays of ten layers of kernel 3 and
// dilations 1 to 512, channel counts the kernel rows are built for, the
// second array as wide as the first one's head, no gating but "gated",
// pointwise heads, no condition model, post-stack head or FiLM. Such a
// configuration is built as a model of its own in the row of kernels.
bool is_usual_shape (const WaveNetConfig& config);
std::unique_ptr<ModelConfig> create_usual_fast_config (WaveNetConfig config);
} // namespace nam::wavenet::usual_fast

namespace nam::slimmable_wavenet
{
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double expected_sample_rate);

// A layer's "slimmable" block (nullptr where the layer has none) and the
// method it names (empty where it names none); a method that is not a
// string is a type error.
struct SlimmableLayer
{
    const nlohmann::json* block = nullptr;
    std::string method;
};
SlimmableLayer read_slimmable (const nlohmann::json& layer);
// The refusal of a method no model here is slimmed by.
std::runtime_error unsupported_method (const std::string& method);

// The layer arrays and weight list of a WaveNet narrowed to one channel
// count per layer array, cut from the full arrays and their weight list.
// Throws when an array cannot be narrowed.
struct ReducedWaveNet
{
    std::vector<wavenet::LayerArrayParams> layer_array_params;
    std::vector<float> weights;
};
ReducedWaveNet cut_for_channels (const std::vector<wavenet::LayerArrayParams>& full, const std::vector<float>& weights,
                                 const std::vector<int>& channels);
} // namespace nam::slimmable_wavenet
