/*
 * Runs a dilated convolution over blocks of frames, keeping past input between calls. Conv1D is
 * sized first, then given weights, and SetMaxBufferSize must follow sizing because it derives the
 * history length from kernel size and dilation. Each Process call writes the block into the
 * RingBuffer, adds up one delayed view of it per tap, and only then advances the write position.
 * Caching the last input frame lets the history be refilled later as if that frame had been held
 * constant.
 */
#include "nam/conv1d.h"

#include <stdexcept>
#include <string>

namespace nam
{

// The width depends on max_lookback, so SetMaxLookback must come first. Writing starts at column
// max_lookback, which leaves that many zero columns in front for the first reads to look back
// into.
void RingBuffer::Reset (int channels, int max_buffer_size_)
{
    max_buffer_size = max_buffer_size_;
    storage.resize (channels, max_buffer_size_ + 2 * max_lookback);
    storage.setZero();
    write_pos = max_lookback;
}

// Moves the newest max_lookback columns to the front. Source and target can't overlap while blocks
// stay within max_buffer_size: with a maximum of 64 and lookback 10 there are 84 columns, so a
// rewind happens at position 21 or later and copies from column 11 or later into columns 0 to 9.
void RingBuffer::Rewind()
{
    if (max_lookback > 0)
        storage.leftCols (max_lookback) = storage.middleCols (write_pos - max_lookback, max_lookback);
    write_pos = max_lookback;
}

// Leaves write_pos at the start of the new block, so that Read offsets count back from its first
// frame; the caller must call Advance afterwards.
void RingBuffer::Write (const ConstMatrixRef& input, int num_frames)
{
    if (NeedsRewind (num_frames))
        Rewind();
    if (num_frames > 0)
        storage.middleCols (write_pos, num_frames) = input.leftCols (num_frames);
}

void RingBuffer::CacheLastWrittenSample (Eigen::VectorXf& sample) const
{
    if (sample.size() != storage.rows())
        sample.resize (storage.rows());
    // The newest frame lies just before write_pos, so this relies on Advance having followed the
    // last Write.
    sample = storage.col (write_pos - 1);
}

void RingBuffer::FillWithSample (const Eigen::VectorXf& sample)
{
    if (storage.rows() != sample.size())
        storage.resize (sample.size(), storage.cols());
    storage.colwise() = sample;
    write_pos = max_lookback;
}

// ---------------------------------------------------------------------------

void Conv1D::set_size_ (int in, int out, int kernel_size, bool do_bias, int dilation_, int groups)
{
    checkGroups (in, out, groups);
    if (kernel_size < 0)
        throw std::invalid_argument ("kernel_size (" + std::to_string (kernel_size) + ") must not be negative");
    if (dilation_ < 0)
        throw std::invalid_argument ("dilation (" + std::to_string (dilation_) + ") must not be negative");
    group_count = groups;
    dilation = dilation_;
    // With one input and one output per group, each tap is a vector of per-channel gains instead
    // of a mostly zero matrix. A plain 1-in, 1-out convolution also takes this path.
    is_depthwise = in == groups && in == out;
    if (is_depthwise)
    {
        depthwise_channels = in;
        depthwise_tap_weights.assign (static_cast<size_t> (kernel_size), Eigen::VectorXf::Zero (in));
        tap_weights.clear();
    }
    else
    {
        tap_weights.assign (static_cast<size_t> (kernel_size), Eigen::MatrixXf::Zero (out, in));
        depthwise_tap_weights.clear();
        depthwise_channels = 0;
    }
    bias_vector = do_bias ? Eigen::VectorXf::Zero (out) : Eigen::VectorXf();
    prewarm_sample = Eigen::VectorXf::Zero (in);
    // A cached frame belongs to the former setup, so it must not be used for prewarming after a
    // resize or new weights.
    has_prewarm_sample = false;
}

void Conv1D::set_size_and_weights_ (int in, int out, int kernel_size, int dilation_, bool do_bias, int groups, weights_it& weights)
{
    set_size_ (in, out, kernel_size, do_bias, dilation_, groups);
    set_weights_ (weights);
}

long long Conv1D::weight_count (int in, int out, int kernel_size, bool bias, int groups)
{
    // Widened before multiplying so that large sizes don't overflow int. For 4 in, 6 out, kernel
    // 3, 2 groups and bias: 6 * 4 / 2 * 3 + 6 = 42.
    return static_cast<long long> (out) * in / groups * kernel_size + (bias ? out : 0);
}

void Conv1D::set_weights_ (weights_it& weights)
{
    has_prewarm_sample = false;
    if (is_depthwise)
    {
        const size_t K = depthwise_tap_weights.size();
        for (int c = 0; c < depthwise_channels; ++c)
            for (size_t k = 0; k < K; ++k)
                depthwise_tap_weights[k] (c) = *weights++;
    }
    else if (! tap_weights.empty())
    {
        const size_t K = tap_weights.size();
        const Eigen::Index o = tap_weights[0].rows() / group_count;
        const Eigen::Index i = tap_weights[0].cols() / group_count;
        // Only the blocks on the diagonal are filled; the zeros from set_size_ elsewhere keep the
        // groups apart in the full matrix product. With 4 in, 6 out and 2 groups, the second group
        // fills rows 3 to 5 and columns 2 to 3.
        for (int g = 0; g < group_count; ++g)
            for (Eigen::Index r = 0; r < o; ++r)
                for (Eigen::Index j = 0; j < i; ++j)
                    for (size_t k = 0; k < K; ++k)
                        tap_weights[k] (g * o + r, g * i + j) = *weights++;
    }
    for (Eigen::Index c = 0; c < bias_vector.size(); ++c)
        bias_vector (c) = *weights++;
}

Eigen::Index Conv1D::get_in_channels() const
{
    if (is_depthwise)
        return depthwise_channels;
    return tap_weights.empty() ? 0 : tap_weights[0].cols();
}

Eigen::Index Conv1D::get_out_channels() const
{
    if (is_depthwise)
        return depthwise_channels;
    return tap_weights.empty() ? 0 : tap_weights[0].rows();
}

Eigen::Index Conv1D::get_kernel_size() const
{
    return static_cast<Eigen::Index> (is_depthwise ? depthwise_tap_weights.size() : tap_weights.size());
}

void Conv1D::SetMaxBufferSize (int max_frames)
{
    max_buffer_size = max_frames;
    const Eigen::Index K = get_kernel_size();
    // The oldest tap reaches (K - 1) * dilation frames back: 8 for three taps at dilation 4.
    const long long lookback = K >= 1 ? static_cast<long long> (K - 1) * dilation : 0;
    history.SetMaxLookback (lookback);
    history.Reset (static_cast<int> (get_in_channels()), max_frames);
    output_buffer.resize (get_out_channels(), max_frames);
    output_buffer.setZero();
}

void Conv1D::Process (const ConstMatrixRef& input, int num_frames)
{
    history.Write (input, num_frames);
    if (num_frames > 0)
    {
        auto out = output_buffer.leftCols (num_frames);
        out.setZero();
        const Eigen::Index K = get_kernel_size();
        for (Eigen::Index k = 0; k < K; ++k)
        {
            // Tap 0 is the oldest: three taps at dilation 4 read 8, 4 and 0 frames back. The last
            // reads the block just written, so Write has to come first.
            const auto frames = history.Read (num_frames, (K - 1 - k) * static_cast<long long> (dilation));
            if (is_depthwise)
                out += depthwise_tap_weights[static_cast<size_t> (k)].asDiagonal() * frames;
            else
                out.noalias() += tap_weights[static_cast<size_t> (k)] * frames;
        }
        if (bias_vector.size() > 0)
            out.colwise() += bias_vector;
    }
    history.Advance (num_frames);
}

void Conv1D::CacheStateAsPrewarmed()
{
    history.CacheLastWrittenSample (prewarm_sample);
    has_prewarm_sample = true;
}

} // namespace nam
