#pragma once

// Causal dilated convolution over time, with the input history it needs kept
// in a ring of its own so that a signal processed in blocks of any size up to
// the maximum gives the same output as one long run.

#include <vector>

#include <Eigen/Dense>

#include "nam/conv1x1.h"

namespace nam
{

// History of input frames, one column per frame. The storage is
// max_buffer_size + 2 x max_lookback columns wide, so the lookback columns
// are moved to the front only when a write would run past the end.
class RingBuffer
{
public:
    void SetMaxLookback (long long lookback) { max_lookback = lookback; }
    void Reset (int channels, int max_buffer_size);
    void Write (const ConstMatrixRef& input, int num_frames);
    // All rows, num_frames columns starting lookback frames before the write
    // position; valid until the next Write, Rewind, Reset or FillWithSample.
    Eigen::Block<Eigen::MatrixXf, -1, -1, true> Read (int num_frames, long long lookback)
    {
        return storage.middleCols (write_pos - lookback, num_frames);
    }
    void Advance (int num_frames) { write_pos += num_frames; }
    bool NeedsRewind (int num_frames) const { return write_pos + num_frames > storage.cols(); }
    void Rewind();
    void CacheLastWrittenSample (Eigen::VectorXf& sample) const;
    void FillWithSample (const Eigen::VectorXf& sample);

    long long GetWritePos() const { return write_pos; }
    long long GetMaxLookback() const { return max_lookback; }
    const Eigen::MatrixXf& GetStorage() const { return storage; }

private:
    Eigen::MatrixXf storage;
    long long write_pos = 0;
    long long max_lookback = 0;
    int max_buffer_size = 0;
};

class Conv1D
{
public:
    Conv1D() = default;

    void set_size_ (int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups);
    void set_size_and_weights_ (int in_channels, int out_channels, int kernel_size, int dilation, bool do_bias, int groups,
                                weights_it& weights);
    // Output channel by output channel, within it the input channels of its
    // group, within each the taps (tap 0 = oldest frame); then the bias.
    void set_weights_ (weights_it& weights);
    void SetMaxBufferSize (int max_frames);
    void Process (const ConstMatrixRef& input, int num_frames);

    Eigen::MatrixXf& GetOutput() { return output_buffer; }
    const Eigen::MatrixXf& GetOutput() const { return output_buffer; }
    Eigen::Index get_in_channels() const;
    Eigen::Index get_out_channels() const;
    Eigen::Index get_kernel_size() const;
    int get_dilation() const { return dilation; }
    static long long weight_count (int in_channels, int out_channels, int kernel_size, bool bias, int groups);

    void CacheStateAsPrewarmed();
    void PrewarmFromCache() { history.FillWithSample (prewarm_sample); }
    bool HasCachedPrewarmState() const { return has_prewarm_sample; }

    const RingBuffer& GetHistory() const { return history; }
    const std::vector<Eigen::MatrixXf>& tapWeights() const { return tap_weights; }
    const std::vector<Eigen::VectorXf>& depthwiseTapWeights() const { return depthwise_tap_weights; }
    const Eigen::VectorXf& bias() const { return bias_vector; }

private:
    std::vector<Eigen::MatrixXf> tap_weights;
    std::vector<Eigen::VectorXf> depthwise_tap_weights;
    bool is_depthwise = false;
    int depthwise_channels = 0;
    Eigen::VectorXf bias_vector;
    int dilation = 1;
    int group_count = 1;
    RingBuffer history;
    Eigen::VectorXf prewarm_sample;
    bool has_prewarm_sample = false;
    Eigen::MatrixXf output_buffer;
    int max_buffer_size = 0;
};

} // namespace nam
