/*
 * Runs audio through a chain of dilated two-tap convolutions and a linear head, and builds that
 * chain from a flat list of weights. Construction checks the shape and the weight count before the
 * base allocates, then passes one iterator through the blocks in order and on to the head, so the
 * reading order is the weight layout. SetMaxBufferSize has to come before process, which otherwise
 * writes silence. A call is cut into pieces; each piece goes into the input history, through the
 * blocks, into a staging matrix that shares the history's offset, and out through the head.
 */
#include "nam/ConvNet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "nam/ArchitectureConfig.h"

namespace nam
{
namespace convnet
{

namespace
{
// Frames of history per channel the stack may hold: bounds what a crafted
// document can make the loader allocate (channels x dilations).
constexpr long long kMaxHistoryValues = 1LL << 26;
constexpr long long kMaxReceptiveField = 1LL << 20;

// Called from the base initialiser, so a bad shape throws before the input history is allocated.
// The result is the largest dilation, not the whole span, because each convolution keeps its own
// history: dilations 1, 2, 4 return 4 although their span is 8.
int checked_receptive_field (int in_channels,
                             int out_channels,
                             int channels,
                             const std::vector<int>& dilations,
                             bool batchnorm,
                             int groups,
                             const std::vector<float>& weights)
{
    if (in_channels <= 0 || out_channels <= 0)
        return 1; // the base rejects the channel counts
    if (channels < 1)
        throw std::runtime_error ("ConvNet 'channels' must be at least 1");
    if (groups < 1)
        throw std::runtime_error ("ConvNet 'groups' must be at least 1");
    if (dilations.empty())
        throw std::runtime_error ("ConvNet 'dilations' must not be empty");
    long long span = 1;
    for (int d : dilations)
    {
        if (d < 0)
            throw std::runtime_error ("ConvNet dilations must not be negative");
        span += d;
    }
    // The order of the two tests matters: once span is known to be at most 2^20, the product with
    // an int channel count fits easily in 64 bits. With dilations 1, 2, 4 and 16 channels it is 8
    // * 2 * 16 = 256.
    if (span > kMaxReceptiveField || span * 2 * channels > kMaxHistoryValues)
        throw std::runtime_error ("ConvNet receptive field is too large");
    // Divisibility is reported by the first block's convolution with its own
    // message; only a divisible shape has a weight count.
    if (in_channels % groups == 0 && channels % groups == 0
        && ConvNet::required_weights (in_channels, out_channels, channels, dilations, batchnorm, groups) != (long long) weights.size())
        throw std::runtime_error ("Didn't touch all the weights when initializing ConvNet");
    return *std::max_element (dilations.begin(), dilations.end());
}
} // namespace

// Reads dim means, dim variances, dim weights, dim biases and one shared epsilon, 4 * dim + 1
// floats, without an end check; the count must have been verified before.
BatchNorm::BatchNorm (int dim, weights_it& weights)
{
    const auto n = static_cast<size_t> (dim);
    std::vector<float> mean (n), variance (n), weight (n), bias (n);
    for (auto& v : mean)
        v = *weights++;
    for (auto& v : variance)
        v = *weights++;
    for (auto& v : weight)
        v = *weights++;
    for (auto& v : bias)
        v = *weights++;
    const float eps = *weights++;
    scale.resize (dim);
    loc.resize (dim);
    for (int c = 0; c < dim; ++c)
    {
        // Folds weight * (x - mean) / sqrt (variance + eps) + bias into scale * x + loc. With mean
        // 2, variance 3, eps 1, weight 4 and bias 1, scale is 4 / 2 = 2 and loc is 1 - 2 * 2 = -3,
        // so x = 5 gives 7 either way.
        const float sum = eps + variance[size_t (c)];
        scale (c) = float (double (weight[size_t (c)]) / std::sqrt (double (sum)));
        loc (c) = bias[size_t (c)] - scale (c) * mean[size_t (c)];
    }
}

// Works in place on columns i_start up to but not including i_end; a column is one frame, a row
// one channel.
void BatchNorm::process_ (Eigen::MatrixXf& x, Eigen::Index i_start, Eigen::Index i_end) const
{
    for (Eigen::Index i = i_start; i < i_end; ++i)
        x.col (i) = x.col (i).cwiseProduct (scale) + loc;
}

// Consumes the convolution's weights first and the normalisation's after them; swapping the two
// would misread the list. With normalisation the convolution has no bias of its own, since loc
// already supplies an offset per channel.
void ConvNetBlock::set_weights_ (int in_channels,
                                 int out_channels,
                                 int dilation,
                                 bool batchnorm,
                                 const activations::ActivationConfig& activation,
                                 int groups,
                                 weights_it& weights)
{
    _do_batchnorm = batchnorm;
    conv.set_size_and_weights_ (in_channels, out_channels, 2, dilation, ! batchnorm, groups, weights);
    if (batchnorm)
        _batchnorm = BatchNorm (out_channels, weights);
    _activation = activations::Activation::get_activation (activation);
    if (! _activation)
        throw std::runtime_error ("ConvNet activation is not available");
}

void ConvNetBlock::SetMaxBufferSize (int max_buffer_size)
{
    conv.SetMaxBufferSize (max_buffer_size);
    _output = Eigen::MatrixXf::Zero (conv.get_out_channels(), max_buffer_size);
}

// The convolution's result is copied so that normalisation and activation can work in place on the
// block's own matrix. Only the first num_frames columns are written; later ones keep values of
// earlier calls. num_frames must not exceed the size given to SetMaxBufferSize.
void ConvNetBlock::Process (const Eigen::MatrixXf& input, int num_frames)
{
    conv.Process (input, num_frames);
    _output.leftCols (num_frames) = conv.GetOutput().leftCols (num_frames);
    if (_do_batchnorm)
        _batchnorm.process_ (_output, 0, num_frames);
    _activation->apply (_output.leftCols (num_frames));
}

// Weights come row by row, one full row per output channel, and the biases follow after the last
// row.
_Head::_Head (int channels, int out_channels, weights_it& weights)
{
    _weight.resize (out_channels, channels);
    for (int r = 0; r < out_channels; ++r)
        for (int c = 0; c < channels; ++c)
            _weight (r, c) = *weights++;
    _bias.resize (out_channels);
    for (int r = 0; r < out_channels; ++r)
        _bias (r) = *weights++;
}

// Input columns starting at i_start land in output columns starting at 0. The product is written
// without a temporary, so input and output must be different matrices.
void _Head::process_ (const Eigen::MatrixXf& input, Eigen::MatrixXf& output, Eigen::Index i_start, Eigen::Index i_end) const
{
    const auto n = i_end - i_start;
    output.leftCols (n).noalias() = _weight * input.middleCols (i_start, n);
    output.leftCols (n).colwise() += _bias;
}

// Two taps per connection, the first block fed by in_count channels and the others by channels.
// For 1 in, 1 out, 2 channels, two dilations, no normalisation and one group: 4 + 8 taps, 2 * 2
// biases and 3 for the head make 19. The divisions are exact only when groups divides both channel
// counts, and dilations must not be empty.
long long ConvNet::required_weights (int in_count, int out_count, int channels, const std::vector<int>& dilations, bool batchnorm, int groups)
{
    const long long C = channels, D = (long long) dilations.size();
    long long total = 2 * C * in_count / groups + (D - 1) * 2 * C * C / groups;
    total += D * (batchnorm ? 4 * C + 1 : C);
    total += (long long) out_count * (C + 1);
    return total;
}

ConvNet::ConvNet (int in_count,
                  int out_count,
                  int channels,
                  const std::vector<int>& dilations,
                  bool batchnorm,
                  const activations::ActivationConfig& activation,
                  std::vector<float>& weights,
                  double expected_rate,
                  int groups)
    : Buffer (in_count, out_count, checked_receptive_field (in_count, out_count, channels, dilations, batchnorm, groups, weights),
              expected_rate)
    , _channels (channels)
{
    auto it = weights.begin();
    _blocks.resize (dilations.size());
    for (size_t j = 0; j < dilations.size(); ++j)
        _blocks[j].set_weights_ (j == 0 ? in_count : channels, channels, dilations[j], batchnorm, activation, groups, it);
    _block_vals.resize (1);
    _head = _Head (channels, out_count, it);
    // The count was compared with required_weights beforehand; this catches a difference between
    // that formula and what the blocks and the head really consumed.
    if (it != weights.end())
        throw std::runtime_error ("Didn't touch all the weights when initializing ConvNet");
    // Each block looks back by its dilation, so an output frame depends on 1 plus their sum input
    // frames: 8 for dilations 1, 2, 4. The earlier limit on the span keeps the conversion to int
    // in range.
    long long span = 1;
    for (int d : dilations)
        span += d;
    _prewarm_samples = int (span);
    // Sized once here so that process only overwrites the pointers.
    _piece_in.resize (size_t (in_count));
    _piece_out.resize (size_t (out_count));
}

void ConvNet::SetMaxBufferSize (int max_frames)
{
    DSP::SetMaxBufferSize (max_frames);
    for (auto& block : _blocks)
        block.SetMaxBufferSize (max_frames);
    // Size the input history and every working matrix for the largest block
    // now, so that process never allocates: the history takes the length its
    // own growth rule would pick for such a block.
    const long long required = 32LL * max_frames + receptive_field;
    // With 64 frames and a largest dilation of 4, required is 2052 and length becomes 4096. A
    // history that is already long enough is kept, so a smaller block size does not shrink it.
    long long length = 2;
    while (length < required)
        length *= 2;
    if (input_history.empty() || (long long) input_history.front().size() < required)
        _set_receptive_field (receptive_field, length);
    _input_frames = Eigen::MatrixXf::Zero (in_channels, max_frames);
    _head_output = Eigen::MatrixXf::Zero (out_channels, max_frames);
    for (auto& scratch : output_block)
        scratch.reserve (size_t (max_frames));
    // Has to follow the history's sizing, because the staging matrix takes its column count from
    // it.
    _verify_staging();
}

// Keeps the staging matrix as wide as the input history, so that history_offset is a valid column
// in both. It reallocates only when the shape differs, which makes repeated calls cheap.
void ConvNet::_verify_staging()
{
    const auto columns = Eigen::Index (input_history.front().size());
    auto& staging = _block_vals.front();
    if (staging.rows() != _channels || staging.cols() != columns)
        staging = Eigen::MatrixXf::Zero (_channels, columns);
}

// The base may have changed the history's length, so the staging width is compared again
// afterwards.
void ConvNet::_update_buffers_ (float** input, int num_frames)
{
    Buffer::_update_buffers_ (input, num_frames);
    _verify_staging();
}

// Nothing needs moving in the staging matrix: each piece writes its columns there before the head
// reads them, and none are read again later.
void ConvNet::_rewind_buffers_() { Buffer::_rewind_buffers_(); }

void ConvNet::process (float** input, float** output, int num_frames)
{
    // The blocks' histories are sized for the maximum block: a longer call is
    // taken in pieces rather than written past their end; an unsized model
    // has nowhere to put its frames and gives silence.
    if (max_buffer_size <= 0)
    {
        for (int k = 0; k < out_channels; ++k)
            std::fill (output[k], output[k] + std::max (0, num_frames), 0.0f);
        return;
    }
    // With a maximum of 64, a call of 150 frames runs as 64, 64 and 22. The blocks carry their
    // histories across the cuts.
    for (int done = 0; done < num_frames; done += max_buffer_size)
    {
        for (int c = 0; c < in_channels; ++c)
            _piece_in[size_t (c)] = input[c] + done;
        for (int c = 0; c < out_channels; ++c)
            _piece_out[size_t (c)] = output[c] + done;
        _process_piece (_piece_in.data(), _piece_out.data(), std::min (max_buffer_size, num_frames - done));
    }
}

void ConvNet::_process_piece (float** input, float** output, int num_frames)
{
    _update_buffers_ (input, num_frames);
    // Read after the update, so that it points at the frames just stored.
    const auto o = history_offset;
    for (int c = 0; c < in_channels; ++c)
        _input_frames.row (c).head (num_frames) = Eigen::Map<const Eigen::RowVectorXf> (input_history[size_t (c)].data() + o, num_frames);

    // The first block reads the gathered input, each later one the matrix of the block before it,
    // so they must run in this order.
    _blocks.front().Process (_input_frames, num_frames);
    for (size_t j = 1; j < _blocks.size(); ++j)
        _blocks[j].Process (_blocks[j - 1].GetOutputMatrix(), num_frames);

    _verify_staging();
    auto& staging = _block_vals.front();
    staging.middleCols (o, num_frames) = _blocks.back().GetOutput (num_frames);
    _head.process_ (staging, _head_output, o, o + num_frames);
    for (int k = 0; k < out_channels; ++k)
        for (int i = 0; i < num_frames; ++i)
            output[k][i] = _head_output (k, i);
    // Comes last, since the reads and writes above use the old offset.
    _advance_input_buffer_ (num_frames);
}

ConvNetConfig parse_config_json (const nlohmann::json& config)
{
    ConvNetConfig c;
    c.channels = config_read::required_int (config, "ConvNet", "channels");
    const auto& dilations = config_read::required (config, "ConvNet", "dilations");
    // Iterating a bare JSON number visits it once, so without this test "dilations": 4 would pass
    // as a list of one.
    if (! dilations.is_array())
        (void) dilations.get<std::vector<int>>(); // the JSON library's type error
    for (const auto& d : dilations)
        c.dilations.push_back (config_read::whole_int (d, "ConvNet dilation"));
    c.batchnorm = config_read::required (config, "ConvNet", "batchnorm").get<bool>();
    c.activation = activations::ActivationConfig::from_json (config_read::required (config, "ConvNet", "activation"));
    c.groups = config_read::optional_int (config, "ConvNet", "groups", 1);
    c.in_channels = config_read::optional_int (config, "ConvNet", "in_channels", 1);
    c.out_channels = config_read::optional_int (config, "ConvNet", "out_channels", 1);
    return c;
}

// The rate is ignored here; it reaches the model through ConvNetConfig::create.
std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double)
{
    return std::make_unique<ConvNetConfig> (parse_config_json (config));
}

std::unique_ptr<DSP> ConvNetConfig::create (std::vector<float> weights, double sample_rate)
{
    return std::make_unique<ConvNet> (in_channels, out_channels, channels, dilations, batchnorm, activation, weights, sample_rate, groups);
}

} // namespace convnet
} // namespace nam
