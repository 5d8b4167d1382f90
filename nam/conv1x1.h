#pragma once

// Pointwise building blocks of the neural layers: a 1x1 convolution (dense,
// grouped as a block-diagonal matrix, or depthwise as a per-channel scale)
// and feature-wise linear modulation of one signal by another.
//
// Signals are column-major float matrices, one row per channel and one
// column per frame. Each block computes into an output matrix of its own,
// sized by SetMaxBufferSize; processing reads through views and allocates
// nothing.

#include <vector>

#include <Eigen/Dense>

namespace nam
{

using weights_it = std::vector<float>::iterator;
// A read-only / writable window of columns (or rows) of a larger matrix.
using ConstMatrixRef = Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>;
using MatrixRef = Eigen::Ref<Eigen::MatrixXf, 0, Eigen::OuterStride<>>;

// Throws unless groups >= 1 divides both channel counts (input tested first).
void checkGroups (int in_channels, int out_channels, int groups);

class Conv1x1
{
public:
    Conv1x1 (int in_channels, int out_channels, bool bias, int groups);

    // Weights group by group, each group's block row by row; then the bias.
    void set_weights_ (weights_it& weights);
    void SetMaxBufferSize (int max_frames);
    void process_ (const ConstMatrixRef& input, int num_frames);

    Eigen::MatrixXf& GetOutput() { return output_buffer; }
    const Eigen::MatrixXf& GetOutput() const { return output_buffer; }
    Eigen::Index get_in_channels() const { return is_depthwise ? depthwise_channels : weight_matrix.cols(); }
    Eigen::Index get_out_channels() const { return is_depthwise ? depthwise_channels : weight_matrix.rows(); }
    bool isDepthwise() const { return is_depthwise; }
    // Number of values set_weights_ reads for this shape.
    static long long weight_count (int in_channels, int out_channels, bool bias, int groups);

    const Eigen::MatrixXf& weights() const { return weight_matrix; }
    const Eigen::VectorXf& depthwiseWeights() const { return depthwise_weights; }
    const Eigen::VectorXf& bias() const { return bias_vector; }

private:
    Eigen::MatrixXf weight_matrix;
    Eigen::VectorXf depthwise_weights;
    bool is_depthwise = false;
    int depthwise_channels = 0;
    Eigen::VectorXf bias_vector;
    int group_count = 1;
    Eigen::MatrixXf output_buffer;
    bool has_bias = false;
};

class FiLM
{
public:
    FiLM (int condition_dim, int input_dim, bool shift, int groups);

    void set_weights_ (weights_it& weights) { scale_shift_conv.set_weights_ (weights); }
    void SetMaxBufferSize (int max_frames);
    // output = input * scale (+ shift), scale and shift computed from condition.
    void Process (const ConstMatrixRef& input, const ConstMatrixRef& condition, int num_frames);
    // The same, written back over the input's first num_frames columns.
    void Process_ (MatrixRef input, const ConstMatrixRef& condition, int num_frames);

    Eigen::MatrixXf& GetOutput() { return output_buffer; }
    static long long weight_count (int condition_dim, int input_dim, bool shift, int groups)
    {
        return Conv1x1::weight_count (condition_dim, (shift ? 2 : 1) * input_dim, true, groups);
    }

private:
    Conv1x1 scale_shift_conv;
    Eigen::MatrixXf output_buffer;
    bool has_shift;
};

} // namespace nam
