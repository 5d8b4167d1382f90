/*
 * Mixes the channels of each frame with no memory of earlier frames, and builds a condition-driven
 * scale and shift on top of that. Conv1x1 keeps either a full matrix or, when each channel is its
 * own group, a vector of gains. FiLM feeds the condition through a Conv1x1 and applies the result
 * to its input. Both write to buffers sized by SetMaxBufferSize, which must be called before
 * processing with at least the largest block length.
 */
#include "nam/conv1x1.h"

#include <stdexcept>
#include <string>

namespace nam
{

void checkGroups (int in_channels, int out_channels, int groups)
{
    // Checked first, because the remainders below would divide by zero for 0 groups.
    if (groups < 1)
        throw std::invalid_argument ("numGroups (" + std::to_string (groups) + ") must be at least 1");
    if (in_channels % groups != 0)
        throw std::runtime_error ("in_channels (" + std::to_string (in_channels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
    if (out_channels % groups != 0)
        throw std::runtime_error ("out_channels (" + std::to_string (out_channels) + ") must be divisible by numGroups ("
                                  + std::to_string (groups) + ")");
}

Conv1x1::Conv1x1 (int in_channels, int out_channels, bool bias, int groups)
{
    checkGroups (in_channels, out_channels, groups);
    group_count = groups;
    has_bias = bias;
    is_depthwise = in_channels == groups && in_channels == out_channels;
    if (is_depthwise)
    {
        depthwise_channels = in_channels;
        depthwise_weights = Eigen::VectorXf::Zero (in_channels);
    }
    else
    {
        // Starts at zero because set_weights_ fills only the entries inside each group; the rest
        // must stay zero so that groups don't mix.
        weight_matrix = Eigen::MatrixXf::Zero (out_channels, in_channels);
    }
    if (bias)
        bias_vector = Eigen::VectorXf::Zero (out_channels);
}

long long Conv1x1::weight_count (int in_channels, int out_channels, bool bias, int groups)
{
    const long long in = in_channels, out = out_channels;
    // For 8 in, 8 out, 2 groups and bias this gives 8 * 8 / 2 + 8 = 40, the number of values
    // set_weights_ consumes.
    return out * in / groups + (bias ? out : 0);
}

void Conv1x1::set_weights_ (weights_it& weights)
{
    if (is_depthwise)
    {
        for (int c = 0; c < depthwise_channels; ++c)
            depthwise_weights (c) = *weights++;
    }
    else
    {
        const Eigen::Index o = weight_matrix.rows() / group_count;
        const Eigen::Index i = weight_matrix.cols() / group_count;
        // Weights come group by group, row by row. The iterator is the caller's own, so it ends up
        // just past this layer's values, ready for the next reader.
        for (int g = 0; g < group_count; ++g)
            for (Eigen::Index r = 0; r < o; ++r)
                for (Eigen::Index k = 0; k < i; ++k)
                    weight_matrix (g * o + r, g * i + k) = *weights++;
    }
    for (Eigen::Index c = 0; c < bias_vector.size(); ++c)
        bias_vector (c) = *weights++;
}

void Conv1x1::SetMaxBufferSize (int max_frames)
{
    output_buffer.resize (get_out_channels(), max_frames);
}

void Conv1x1::process_ (const ConstMatrixRef& input, int num_frames)
{
    if (num_frames <= 0)
        return;
    auto out = output_buffer.leftCols (num_frames);
    // The full product is written straight into the output without a temporary, so input must not
    // be a view of output_buffer.
    if (is_depthwise)
        out = depthwise_weights.asDiagonal() * input.leftCols (num_frames);
    else
        out.noalias() = weight_matrix * input.leftCols (num_frames);
    if (has_bias)
        out.colwise() += bias_vector;
}

// ---------------------------------------------------------------------------

FiLM::FiLM (int condition_dim, int input_dim, bool shift, int groups)
    : scale_shift_conv (condition_dim, (shift ? 2 : 1) * input_dim, true, groups), has_shift (shift)
{
}

void FiLM::SetMaxBufferSize (int max_frames)
{
    scale_shift_conv.SetMaxBufferSize (max_frames);
    // With a shift the convolution yields two rows per output channel, so the output has half as
    // many.
    const Eigen::Index rows = has_shift ? scale_shift_conv.get_out_channels() / 2 : scale_shift_conv.get_out_channels();
    output_buffer.resize (rows, max_frames);
}

void FiLM::Process (const ConstMatrixRef& input, const ConstMatrixRef& condition, int num_frames)
{
    if (num_frames <= 0)
        return;
    scale_shift_conv.process_ (condition, num_frames);
    const auto& s = scale_shift_conv.GetOutput();
    const Eigen::Index c = output_buffer.rows();
    auto out = output_buffer.leftCols (num_frames);
    // The upper rows of the convolution's output are scales and the next equal share are shifts:
    // an input of 2 with scale 3 and shift 1 gives 2 * 3 + 1 = 7. Input rows beyond the output's
    // row count are ignored.
    out = input.topRows (c).leftCols (num_frames).cwiseProduct (s.topRows (c).leftCols (num_frames));
    if (has_shift)
        out += s.middleRows (c, c).leftCols (num_frames);
}

// Works through output_buffer and copies back, so input must have exactly as many rows as that
// buffer, whereas Process also accepts more.
void FiLM::Process_ (MatrixRef input, const ConstMatrixRef& condition, int num_frames)
{
    if (num_frames <= 0)
        return;
    Process (input, condition, num_frames);
    input.leftCols (num_frames) = output_buffer.leftCols (num_frames);
}

} // namespace nam
