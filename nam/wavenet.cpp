/*
 * Turns a block of frames into the residual and head signals of a dilated convolution stack,
 * steered by a condition signal. Each layer adds its convolution to a projected condition,
 * activates the sum, then hands a residual to the next layer and a head signal to a running sum
 * that a final convolution reshapes. An optional head alternates activations and convolutions.
 * Parameter checks and weight counts are static, so a shape can be judged before it is built.
 * Objects are built, given weights, sized with SetMaxBufferSize, then processed with at most that
 * many frames; frames are matrix columns, channels are rows.
 */
#include "nam/wavenet.h"

#include <stdexcept>
#include <string>

#include "nam/document_guards.h"

namespace nam::wavenet
{

using activations::Activation;
using activations::ActivationConfig;
using activations::ActivationType;

namespace
{
// Turns a missing activation or a wrong slope count into an exception at build time, so the
// processing code can dereference the pointer without testing it. The caller passes the width the
// activation really sees, and uses its own name as the message prefix.
std::shared_ptr<Activation> activationFor (const ActivationConfig& config, long long channels, const char* where)
{
    auto a = Activation::get_activation (config);
    if (a == nullptr)
        throw std::runtime_error (std::string (where) + ": unsupported activation");
    // A per-channel slope list must cover exactly the channels it is applied to.
    if (config.type == ActivationType::PReLU && config.negative_slopes.has_value()
        && static_cast<long long> (config.negative_slopes->size()) != channels)
        throw std::invalid_argument (std::string (where) + ": PReLU has " + std::to_string (config.negative_slopes->size())
                                     + " slopes for " + std::to_string (channels) + " channels");
    return a;
}

// Rows the convolution and the condition mixin must produce. Gating and blending use up two
// halves, so a bottleneck of 8 needs 16 rows there and 8 with NONE.
int mixedWidth (GatingMode mode, int bottleneck)
{
    return mode == GatingMode::NONE ? bottleneck : 2 * bottleneck;
}

// An inactive point becomes a null pointer, which is what the processing, sizing and weight
// loading code tests to skip it.
std::unique_ptr<FiLM> makeFiLM (const _FiLMParams& p, int condition_size, int width)
{
    return p.active ? std::make_unique<FiLM> (condition_size, width, p.shift, p.groups) : nullptr;
}

// Counts under the same condition and with the same arguments as makeFiLM builds; a change to one
// needs the same change to the other.
long long filmCount (const _FiLMParams& p, int condition_size, int width)
{
    return p.active ? FiLM::weight_count (condition_size, width, p.shift, p.groups) : 0;
}
} // namespace

LayerArrayParams::LayerArrayParams (int input_size_, int condition_size_, int head_size_, int head_dilation_, int head_kernel_size_,
                                    int channels_, int bottleneck_, std::vector<int> kernel_sizes_, std::vector<int> dilations_,
                                    std::vector<ActivationConfig> activation_configs_, std::vector<GatingMode> gating_modes_,
                                    bool head_bias_, int groups_input_, int groups_input_mixin_, Layer1x1Params layer1x1_,
                                    Head1x1Params head1x1_, std::vector<ActivationConfig> secondary_activation_configs_,
                                    _FiLMParams conv_pre_film_, _FiLMParams conv_post_film_, _FiLMParams input_mixin_pre_film_,
                                    _FiLMParams input_mixin_post_film_, _FiLMParams activation_pre_film_,
                                    _FiLMParams activation_post_film_, _FiLMParams layer1x1_post_film_, _FiLMParams head1x1_post_film_)
    : input_size (input_size_), condition_size (condition_size_), head_size (head_size_), head_dilation (head_dilation_),
      head_kernel_size (head_kernel_size_), channels (channels_), bottleneck (bottleneck_), kernel_sizes (std::move (kernel_sizes_)),
      dilations (std::move (dilations_)), activation_configs (std::move (activation_configs_)), gating_modes (std::move (gating_modes_)),
      head_bias (head_bias_), groups_input (groups_input_), groups_input_mixin (groups_input_mixin_), layer1x1 (layer1x1_),
      head1x1 (head1x1_), secondary_activation_configs (std::move (secondary_activation_configs_)), conv_pre_film (conv_pre_film_),
      conv_post_film (conv_post_film_), input_mixin_pre_film (input_mixin_pre_film_), input_mixin_post_film (input_mixin_post_film_),
      activation_pre_film (activation_pre_film_), activation_post_film (activation_post_film_), layer1x1_post_film (layer1x1_post_film_),
      head1x1_post_film (head1x1_post_film_)
{
    // Read from the member, because the parameter dilations_ has already been moved from. The four
    // size checks below share this start of their message.
    const std::string opening = "LayerArrayParams: dilations size (" + std::to_string (dilations.size()) + ") must match ";
    if (head_kernel_size < 1)
        throw std::invalid_argument ("LayerArrayParams: head_kernel_size must be >= 1");
    if (kernel_sizes.empty())
        throw std::invalid_argument ("LayerArrayParams: kernel_sizes must not be empty");
    // The dilations list is the reference length for all the per-layer lists. Once each list
    // matches it, one index is valid in every one of them, which layer() relies on.
    if (kernel_sizes.size() != dilations.size())
        throw std::invalid_argument (opening + "kernel_sizes size (" + std::to_string (kernel_sizes.size()) + ")");
    if (activation_configs.size() != dilations.size())
        throw std::invalid_argument (opening + "activation_configs size (" + std::to_string (activation_configs.size()) + ")");
    if (gating_modes.size() != dilations.size())
        throw std::invalid_argument (opening + "gating_modes size (" + std::to_string (gating_modes.size()) + ")");
    if (secondary_activation_configs.size() != dilations.size())
        throw std::invalid_argument (opening + "secondary_activation_configs size (" + std::to_string (secondary_activation_configs.size()) + ")");
}

// Combines the settings shared by the whole array with entry i of each per-layer list. The index
// is not checked, so it must be below kernel_sizes.size().
LayerParams LayerArrayParams::layer (size_t i) const
{
    LayerParams p;
    p.condition_size = condition_size;
    p.channels = channels;
    p.bottleneck = bottleneck;
    p.kernel_size = kernel_sizes[i];
    p.dilation = dilations[i];
    p.activation_config = activation_configs[i];
    p.gating_mode = gating_modes[i];
    p.groups_input = groups_input;
    p.groups_input_mixin = groups_input_mixin;
    p.layer1x1 = layer1x1;
    p.head1x1 = head1x1;
    p.secondary_activation_config = secondary_activation_configs[i];
    p.conv_pre_film = conv_pre_film;
    p.conv_post_film = conv_post_film;
    p.input_mixin_pre_film = input_mixin_pre_film;
    p.input_mixin_post_film = input_mixin_post_film;
    p.activation_pre_film = activation_pre_film;
    p.activation_post_film = activation_post_film;
    p.layer1x1_post_film = layer1x1_post_film;
    p.head1x1_post_film = head1x1_post_film;
    return p;
}

} // namespace nam::wavenet

// ---------------------------------------------------------------------------

namespace nam::gating_activations
{

// Here channels is the width of one half, not of the matrix passed to apply. The scratch columns
// are sized now so that apply can reuse them for each frame.
GatingActivation::GatingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary,
                                    int channels)
    : _primary (std::move (primary)), _secondary (std::move (secondary)), _channels (channels)
{
    if (channels < 1)
        throw std::invalid_argument ("GatingActivation: number of input channels must be positive");
    _a.resize (channels, 1);
    _b.resize (channels, 1);
}

// Needs at least 2 * _channels rows. The product replaces the upper half and the lower half keeps
// its old values, so callers must read just the first _channels rows. With two channels, rows a0
// a1 b0 b1 become primary(a0)*secondary(b0), primary(a1)*secondary(b1), b0, b1.
void GatingActivation::apply (Eigen::MatrixXf& hidden, int num_frames)
{
    for (int t = 0; t < num_frames; ++t)
    {
        // Both halves are copied out because the activations work in place, and secondary must see
        // the lower half as it came in.
        _a = hidden.col (t).head (_channels);
        _b = hidden.col (t).segment (_channels, _channels);
        _primary->apply (_a);
        _secondary->apply (_b);
        hidden.col (t).head (_channels) = _a.cwiseProduct (_b);
    }
}

BlendingActivation::BlendingActivation (std::shared_ptr<activations::Activation> primary, std::shared_ptr<activations::Activation> secondary,
                                        int channels)
    : _primary (std::move (primary)), _secondary (std::move (secondary)), _channels (channels)
{
    if (channels < 1)
        throw std::invalid_argument ("BlendingActivation: number of input channels must be positive");
    _x.resize (channels, 1);
    _b.resize (channels, 1);
    _raw.resize (channels, 1);
}

// Uses the same row layout as gating, with the result in the upper half. For a raw value of 0.4, a
// primary result of 0.8 and a secondary result of 0.25, the output is 0.25 * 0.8 + 0.75 * 0.4 =
// 0.5.
void BlendingActivation::apply (Eigen::MatrixXf& hidden, int num_frames)
{
    for (int t = 0; t < num_frames; ++t)
    {
        // The untouched input is kept apart from _x, which the primary activation overwrites,
        // since the blend needs both.
        _raw = hidden.col (t).head (_channels);
        _x = _raw;
        _b = hidden.col (t).segment (_channels, _channels);
        _primary->apply (_x);
        _secondary->apply (_b);
        hidden.col (t).head (_channels) = _b.cwiseProduct (_x) + (1.0f - _b.array()).matrix().cwiseProduct (_raw);
    }
}

} // namespace nam::gating_activations

// ---------------------------------------------------------------------------

namespace nam::wavenet::detail
{

// A plain layer without a head 1x1 already holds its head signal in _hidden, so
// _head_output_is_hidden lets GetHeadOutput return that matrix and saves a copy per block. With
// gating this cannot work, as _hidden then has twice the bottleneck rows.
Layer::Layer (const LayerParams& p)
    : _input_mixin (p.condition_size, mixedWidth (p.gating_mode, p.bottleneck), false, p.groups_input_mixin),
      _gating_mode (p.gating_mode),
      _bottleneck (p.bottleneck),
      _head_output_is_hidden (! p.head1x1.active && p.gating_mode == GatingMode::NONE)
{
    // M is the width before the activation and B the width after it; they differ when the layer is
    // gated or blended.
    const int B = p.bottleneck, M = mixedWidth (p.gating_mode, B);
    _conv.set_size_ (p.channels, M, p.kernel_size, true, p.dilation, p.groups_input);
    // Checked against B rather than M, because in the gated modes the primary activation sees the
    // upper half alone.
    _activation = activationFor (p.activation_config, B, "WaveNet layer");

    // Runs before the optional parts are made, so a contradictory combination is refused with its
    // own message.
    check_params (p);
    if (p.layer1x1.active)
        _layer1x1 = std::make_unique<Conv1x1> (B, p.channels, true, p.layer1x1.groups);
    if (p.head1x1.active)
        _head1x1 = std::make_unique<Conv1x1> (B, p.head1x1.out_channels, true, p.head1x1.groups);

    if (p.gating_mode == GatingMode::GATED)
        _gating = std::make_unique<gating_activations::GatingActivation> (
            _activation, activationFor (p.secondary_activation_config, B, "WaveNet layer"), B);
    else if (p.gating_mode == GatingMode::BLENDED)
        _blending = std::make_unique<gating_activations::BlendingActivation> (
            _activation, activationFor (p.secondary_activation_config, B, "WaveNet layer"), B);

    // Each FiLM is as wide as the signal it modulates: channels for the layer input and the 1x1
    // output, S for the condition itself, M up to the activation and B after it.
    const int S = p.condition_size;
    _conv_pre_film = makeFiLM (p.conv_pre_film, S, p.channels);
    _conv_post_film = makeFiLM (p.conv_post_film, S, M);
    _input_mixin_pre_film = makeFiLM (p.input_mixin_pre_film, S, S);
    _input_mixin_post_film = makeFiLM (p.input_mixin_post_film, S, M);
    _activation_pre_film = makeFiLM (p.activation_pre_film, S, M);
    _activation_post_film = makeFiLM (p.activation_post_film, S, B);
    _layer1x1_post_film = makeFiLM (p.layer1x1_post_film, S, p.channels);
    _head1x1_post_film = makeFiLM (p.head1x1_post_film, S, p.head1x1.out_channels);
}

void Layer::check_params (const LayerParams& p)
{
    // Every grouped convolution must divide its channels before the weights
    // are counted: a count made from a shape that cannot be built would turn
    // the shape's error into a weight-count mismatch. In the order the
    // constructor builds them.
    const int B = p.bottleneck, M = mixedWidth (p.gating_mode, B), S = p.condition_size;
    checkGroups (S, M, p.groups_input_mixin);
    checkGroups (p.channels, M, p.groups_input);
    auto checkFiLM = [S] (const _FiLMParams& film, int width)
    {
        // With shift on, the modulation yields two values per channel instead of one, so a width
        // of 8 is checked as 16 outputs.
        if (film.active)
            checkGroups (S, (film.shift ? 2 : 1) * width, film.groups);
    };
    if (p.layer1x1.active)
        checkGroups (B, p.channels, p.layer1x1.groups);
    if (p.head1x1.active)
        checkGroups (B, p.head1x1.out_channels, p.head1x1.groups);
    // Without the 1x1 the residual path passes the input on unchanged, and the activated signal
    // reaches the head alone.
    if (! p.layer1x1.active)
    {
        if (p.bottleneck != p.channels)
            throw std::invalid_argument ("When layer1x1.active is false, bottleneck (" + std::to_string (p.bottleneck) + ") must equal channels ("
                                         + std::to_string (p.channels) + ")");
        if (p.layer1x1_post_film.active)
            throw std::invalid_argument ("layer1x1_post_film cannot be active when layer1x1 is not active");
    }
    if (! p.head1x1.active && p.head1x1_post_film.active)
        throw std::invalid_argument ("Do not use post-head 1x1 FiLM if there is no head 1x1");
    if (p.gating_mode == GatingMode::GATED && p.bottleneck < 1)
        throw std::invalid_argument ("GatingActivation: number of input channels must be positive");
    checkFiLM (p.conv_pre_film, p.channels);
    checkFiLM (p.conv_post_film, M);
    checkFiLM (p.input_mixin_pre_film, S);
    checkFiLM (p.input_mixin_post_film, M);
    checkFiLM (p.activation_pre_film, M);
    checkFiLM (p.activation_post_film, B);
    checkFiLM (p.layer1x1_post_film, p.channels);
    checkFiLM (p.head1x1_post_film, p.head1x1.out_channels);
}

// Must add up exactly the parts that set_weights_ reads, under the same conditions. Dilation takes
// no part, since it spaces the kernel taps without adding any.
long long Layer::weight_count (const LayerParams& p)
{
    const int B = p.bottleneck, M = mixedWidth (p.gating_mode, B), S = p.condition_size;
    long long n = Conv1D::weight_count (p.channels, M, p.kernel_size, true, p.groups_input);
    n += Conv1x1::weight_count (S, M, false, p.groups_input_mixin);
    if (p.layer1x1.active)
        n += Conv1x1::weight_count (B, p.channels, true, p.layer1x1.groups);
    if (p.head1x1.active)
        n += Conv1x1::weight_count (B, p.head1x1.out_channels, true, p.head1x1.groups);
    n += filmCount (p.conv_pre_film, S, p.channels) + filmCount (p.conv_post_film, S, M) + filmCount (p.input_mixin_pre_film, S, S)
         + filmCount (p.input_mixin_post_film, S, M) + filmCount (p.activation_pre_film, S, M) + filmCount (p.activation_post_film, S, B)
         + (p.layer1x1.active ? filmCount (p.layer1x1_post_film, S, p.channels) : 0)
         + (p.head1x1.active ? filmCount (p.head1x1_post_film, S, p.head1x1.out_channels) : 0);
    return n;
}

// The iterator is shared by reference, so each part reads on from where the one before it stopped.
// This order is the layout of the weight list: swapping two parts would load wrong values while
// the total count still matched.
void Layer::set_weights_ (weights_it& w)
{
    _conv.set_weights_ (w);
    _input_mixin.set_weights_ (w);
    if (_layer1x1)
        _layer1x1->set_weights_ (w);
    if (_head1x1)
        _head1x1->set_weights_ (w);
    // Pointers to the members are listed because a unique_ptr cannot be copied into an initializer
    // list. The order of the list is part of the weight layout too.
    for (auto* film : { &_conv_pre_film, &_conv_post_film, &_input_mixin_pre_film, &_input_mixin_post_film, &_activation_pre_film,
                        &_activation_post_film, &_layer1x1_post_film, &_head1x1_post_film })
        if (*film)
            (*film)->set_weights_ (w);
}

// Allocates for the largest block, so Process can work on the leftmost columns without resizing.
// It must run before the first Process call, and n there must not exceed this size.
void Layer::SetMaxBufferSize (int n)
{
    _conv.SetMaxBufferSize (n);
    _input_mixin.SetMaxBufferSize (n);
    // Takes its rows from the convolution's output, so both halves fit when the layer is gated or
    // blended.
    _hidden.resize (_conv.get_out_channels(), n);
    if (_layer1x1)
        _layer1x1->SetMaxBufferSize (n);
    _residual_output.resize (_conv.get_in_channels(), n);
    // The row count follows the same choice as LayerArrayParams::head_input_channels, which sizes
    // the sum this output is added to.
    _head_output = Eigen::MatrixXf::Zero (_head1x1 ? _head1x1->get_out_channels() : _bottleneck, n);
    if (_head1x1)
        _head1x1->SetMaxBufferSize (n);
    for (auto* film : { &_conv_pre_film, &_conv_post_film, &_input_mixin_pre_film, &_input_mixin_post_film, &_activation_pre_film,
                        &_activation_post_film, &_layer1x1_post_film, &_head1x1_post_film })
        if (*film)
            (*film)->SetMaxBufferSize (n);
}

// Leaves its results in GetResidualOutput and GetHeadOutput until the next call. A block of no
// frames returns early and keeps the earlier results.
void Layer::Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int n)
{
    if (n <= 0)
        return;
    const int B = _bottleneck;

    // The modulated input goes to the FiLM's own output, so the original input is still there for
    // the residual sum at the end. The FiLM after the convolution can work in place, as nothing
    // needs its unmodulated output.
    if (_conv_pre_film)
    {
        _conv_pre_film->Process (input, condition, n);
        _conv.Process (_conv_pre_film->GetOutput(), n);
    }
    else
        _conv.Process (input, n);
    if (_conv_post_film)
        _conv_post_film->Process_ (_conv.GetOutput(), condition, n);

    // The condition plays both roles here: it is the signal being modulated and the source of the
    // modulation.
    if (_input_mixin_pre_film)
    {
        _input_mixin_pre_film->Process (condition, condition, n);
        _input_mixin.process_ (_input_mixin_pre_film->GetOutput(), n);
    }
    else
        _input_mixin.process_ (condition, n);
    if (_input_mixin_post_film)
        _input_mixin_post_film->Process_ (_input_mixin.GetOutput(), condition, n);

    // Only the first n columns belong to this block; those beyond may hold older frames.
    _hidden.leftCols (n).noalias() = _conv.GetOutput().leftCols (n) + _input_mixin.GetOutput().leftCols (n);
    if (_activation_pre_film)
        _activation_pre_film->Process_ (_hidden, condition, n);

    // Whichever case runs, the first B rows hold the activated signal afterwards. The gated modes
    // take the whole matrix and the frame count, because they read the lower half as well.
    switch (_gating_mode)
    {
        case GatingMode::NONE: _activation->apply (_hidden.leftCols (n)); break;
        case GatingMode::GATED: _gating->apply (_hidden, n); break;
        case GatingMode::BLENDED: _blending->apply (_hidden, n); break;
    }
    // This is a view into _hidden, not a copy. A FiLM applied to it therefore also changes what
    // GetHeadOutput returns when the head output is _hidden itself.
    auto activated = _hidden.topRows (B);
    if (_activation_post_film)
        _activation_post_film->Process_ (activated, condition, n);

    if (_layer1x1)
    {
        _layer1x1->process_ (activated, n);
        if (_layer1x1_post_film)
            _layer1x1_post_film->Process_ (_layer1x1->GetOutput(), condition, n);
    }

    // The head signal has three sources: the head 1x1 if there is one, else a copy of the upper B
    // rows in the gated modes, else _hidden directly with nothing to copy.
    if (_head1x1)
    {
        _head1x1->process_ (activated, n);
        if (_head1x1_post_film)
            _head1x1_post_film->Process_ (_head1x1->GetOutput(), condition, n);
        _head_output.leftCols (n) = _head1x1->GetOutput().leftCols (n);
    }
    else if (_gating_mode != GatingMode::NONE)
        _head_output.leftCols (n) = activated.leftCols (n);

    if (_layer1x1)
        _residual_output.leftCols (n).noalias() = input.leftCols (n) + _layer1x1->GetOutput().leftCols (n);
    else
        _residual_output.leftCols (n) = input.leftCols (n);
}

// ---------------------------------------------------------------------------

LayerArray::LayerArray (const LayerArrayParams& p)
    : _rechannel (p.input_size, p.channels, false, 1), _head_input_channels (p.head_input_channels())
{
    // Maps the summed head signal, not a single layer's, to head_size, so its input width is that
    // of each layer's head output.
    _head_rechannel.set_size_ (_head_input_channels, p.head_size, p.head_kernel_size, p.head_bias, p.head_dilation, 1);
    // Reserving up front keeps the vector from moving layers already built as it grows.
    _layers.reserve (p.kernel_sizes.size());
    for (size_t i = 0; i < p.kernel_sizes.size(); ++i)
        _layers.emplace_back (p.layer (i));
}

// Works from the parameters alone and must cover the same parts as set_weights_ below.
long long LayerArray::weight_count (const LayerArrayParams& p)
{
    long long n = Conv1x1::weight_count (p.input_size, p.channels, false, 1);
    for (size_t i = 0; i < p.kernel_sizes.size(); ++i)
        n += Layer::weight_count (p.layer (i));
    return n + Conv1D::weight_count (p.head_input_channels(), p.head_size, p.head_kernel_size, p.head_bias, 1);
}

// The weight layout of an array: input projection, then the layers from first to last, then the
// head convolution.
void LayerArray::set_weights_ (weights_it& w)
{
    _rechannel.set_weights_ (w);
    for (auto& layer : _layers)
        layer.set_weights_ (w);
    _head_rechannel.set_weights_ (w);
}

void LayerArray::SetMaxBufferSize (int n)
{
    _rechannel.SetMaxBufferSize (n);
    _head_rechannel.SetMaxBufferSize (n);
    for (auto& layer : _layers)
        layer.SetMaxBufferSize (n);
    _array_output.resize (_get_channels(), n);
    _head_sum.resize (_head_input_channels, n);
}

// Starts the head sum from zero, for an array with no head signal to continue. Without the reset,
// the previous block's sum would leak into this one.
void LayerArray::Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int n)
{
    if (n <= 0)
        return;
    _head_sum.leftCols (n).setZero();
    ProcessInner (input, condition, n);
}

// Starts the head sum from a given head signal, which lets arrays be chained. That signal must
// have _head_input_channels rows.
void LayerArray::Process (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, const Eigen::MatrixXf& head_inputs, int n)
{
    if (n <= 0)
        return;
    _head_sum.leftCols (n) = head_inputs.leftCols (n);
    ProcessInner (input, condition, n);
}

// Expects _head_sum to be seeded by one of the two Process overloads, since it only adds to it.
void LayerArray::ProcessInner (const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int n)
{
    _rechannel.process_ (input, n);
    // The pointer moves from the projection to each layer's residual in turn. No copy is needed,
    // because a layer writes to its own buffers and leaves its input alone.
    const Eigen::MatrixXf* layerInput = &_rechannel.GetOutput();
    for (auto& layer : _layers)
    {
        layer.Process (*layerInput, condition, n);
        _head_sum.leftCols (n) += layer.GetHeadOutput().leftCols (n);
        layerInput = &layer.GetResidualOutput();
    }
    _array_output.leftCols (n) = layerInput->leftCols (n);
    _head_rechannel.Process (_head_sum, n);
}

// Counts past frames, without the current one. Kernel 3 at dilations 1, 2 and 4 gives 2 + 4 + 8 =
// 14, and a head kernel of 1 adds nothing. The cast comes before the product so that it is
// computed in 64 bits.
long long LayerArray::get_receptive_field() const
{
    long long rf = 0;
    for (const auto& layer : _layers)
        rf += static_cast<long long> (layer.GetConv().get_dilation()) * (layer.GetConv().get_kernel_size() - 1);
    return rf + static_cast<long long> (_head_rechannel.get_dilation()) * (_head_rechannel.get_kernel_size() - 1);
}

// True only if the head convolution and all layer convolutions have a cached state, as a partial
// restore would mix cached and current history.
bool LayerArray::HasCachedPrewarmState() const
{
    if (! _head_rechannel.HasCachedPrewarmState())
        return false;
    for (const auto& layer : _layers)
        if (! layer.GetConv().HasCachedPrewarmState())
            return false;
    return true;
}

// Does not test for a cache itself; HasCachedPrewarmState gives that answer beforehand.
void LayerArray::PrewarmFromCache()
{
    for (auto& layer : _layers)
        layer.GetConv().PrewarmFromCache();
    _head_rechannel.PrewarmFromCache();
}

// Covers the same convolutions as the test and the restore above. A stateful part added to the
// array belongs in all three.
void LayerArray::CacheStateAsPrewarmed()
{
    for (auto& layer : _layers)
        layer.GetConv().CacheStateAsPrewarmed();
    _head_rechannel.CacheStateAsPrewarmed();
}

// ---------------------------------------------------------------------------

void Head::check_params (const HeadParams& p)
{
    // At least one stage is required, because GetOutput reads the last convolution of the list.
    if (p.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet Head: kernel_sizes must be non-empty");
    for (int k : p.kernel_sizes)
    {
        if (k < 1)
            throw std::runtime_error ("WaveNet Head: kernel_sizes entries must be >= 1");
        if (Activation::get_activation (p.activation_config) == nullptr)
            throw std::runtime_error ("WaveNet Head: unsupported activation for post-stack head");
    }
}

// Widths run from in_channels through channels to out_channels. With 1, 8 and 1 and three kernels,
// the stages are 1 to 8, 8 to 8 and 8 to 1; a single stage goes straight from in_channels to
// out_channels.
Head::Head (const HeadParams& p)
{
    check_params (p);
    const size_t stages = p.kernel_sizes.size();
    _stage_convs.resize (stages);
    for (size_t i = 0; i < stages; ++i)
    {
        const int in = i == 0 ? p.in_channels : p.channels;
        const int out = i + 1 == stages ? p.out_channels : p.channels;
        // The activation precedes its convolution, so it is checked against the stage's input
        // width. One config serves all stages, hence a PReLU slope list must fit each of those
        // widths.
        _stage_activations.push_back (activationFor (p.activation_config, in, "WaveNet Head"));
        _stage_convs[i].set_size_ (in, out, p.kernel_sizes[i], true, 1, 1);
    }
}

// Repeats the constructor's choice of widths for each stage; the two must change together.
long long Head::weight_count (const HeadParams& p)
{
    long long n = 0;
    const size_t stages = p.kernel_sizes.size();
    for (size_t i = 0; i < stages; ++i)
        n += Conv1D::weight_count (i == 0 ? p.in_channels : p.channels, i + 1 == stages ? p.out_channels : p.channels, p.kernel_sizes[i], true, 1);
    return n;
}

void Head::set_weights_ (weights_it& w)
{
    for (auto& conv : _stage_convs)
        conv.set_weights_ (w);
}

void Head::SetMaxBufferSize (int n)
{
    for (auto& conv : _stage_convs)
        conv.SetMaxBufferSize (n);
}

// Overwrites the first n columns of the caller's input, because the first activation runs in place
// on it. The result is read through GetOutput.
void Head::process (Eigen::MatrixXf& input, int n)
{
    if (n <= 0)
        return;
    Eigen::MatrixXf* stageInput = &input;
    for (size_t i = 0; i < _stage_convs.size(); ++i)
    {
        _stage_activations[i]->apply (stageInput->leftCols (n));
        _stage_convs[i].Process (*stageInput, n);
        // The next activation will overwrite this output in place, which is harmless since the
        // convolution after it reads the activated values.
        stageInput = &_stage_convs[i].GetOutput();
    }
}

// Starts at 1 and so includes the current frame, unlike LayerArray::get_receptive_field. The
// stages have dilation 1, so kernels 3 and 5 give 1 + 2 + 4 = 7.
long long Head::receptive_field() const
{
    long long rf = 1;
    for (const auto& conv : _stage_convs)
        rf += conv.get_kernel_size() - 1;
    return rf;
}

// One stage without a cached state is enough to answer false, so a restore is all or nothing.
bool Head::HasCachedPrewarmState() const
{
    for (const auto& conv : _stage_convs)
        if (! conv.HasCachedPrewarmState())
            return false;
    return true;
}

void Head::PrewarmFromCache()
{
    for (auto& conv : _stage_convs)
        conv.PrewarmFromCache();
}

void Head::CacheStateAsPrewarmed()
{
    for (auto& conv : _stage_convs)
        conv.CacheStateAsPrewarmed();
}

} // namespace nam::wavenet::detail
