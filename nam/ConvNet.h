#pragma once

// The "ConvNet" architecture: a stack of dilated causal two-tap convolutions,
// each followed by an optional batch normalisation and an activation, and a
// pointwise linear head. Every block keeps its own convolution history, so a
// signal gives the same output whatever the block sizes it arrives in.

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace convnet
{

// Batch normalisation folded into one scale and offset per channel.
class BatchNorm
{
public:
    BatchNorm() = default;
    BatchNorm (int dim, weights_it& weights);
    void process_ (Eigen::MatrixXf& x, Eigen::Index i_start, Eigen::Index i_end) const;

    Eigen::VectorXf scale;
    Eigen::VectorXf loc;
};

class ConvNetBlock
{
public:
    void set_weights_ (int in_channels,
                       int out_channels,
                       int dilation,
                       bool batchnorm,
                       const activations::ActivationConfig& activation,
                       int groups,
                       weights_it& weights);
    void SetMaxBufferSize (int max_buffer_size);
    void Process (const Eigen::MatrixXf& input, int num_frames);
    auto GetOutput (int num_frames) const { return _output.leftCols (num_frames); }
    const Eigen::MatrixXf& GetOutputMatrix() const { return _output; }
    Eigen::Index get_out_channels() const { return conv.get_out_channels(); }

    Conv1D conv;

private:
    BatchNorm _batchnorm;
    bool _do_batchnorm = false;
    std::shared_ptr<activations::Activation> _activation;
    Eigen::MatrixXf _output;
};

class _Head
{
public:
    _Head() = default;
    _Head (int channels, int out_channels, weights_it& weights);
    void process_ (const Eigen::MatrixXf& input, Eigen::MatrixXf& output, Eigen::Index i_start, Eigen::Index i_end) const;

private:
    Eigen::MatrixXf _weight;
    Eigen::VectorXf _bias;
};

class ConvNet : public Buffer
{
public:
    ConvNet (int in_channels,
             int out_channels,
             int channels,
             const std::vector<int>& dilations,
             bool batchnorm,
             const activations::ActivationConfig& activation,
             std::vector<float>& weights,
             double expected_sample_rate,
             int groups);

    void process (float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override { return _prewarm_samples; }
    void SetMaxBufferSize (int max_buffer_size) override;

    static long long required_weights (int in_channels, int out_channels, int channels, const std::vector<int>& dilations, bool batchnorm, int groups);

protected:
    void _update_buffers_ (float** input, int num_frames) override;
    void _rewind_buffers_() override;

private:
    void _verify_staging();
    void _process_piece (float** input, float** output, int num_frames);

    std::vector<ConvNetBlock> _blocks;
    std::vector<Eigen::MatrixXf> _block_vals; // exactly one: the staging matrix
    Eigen::MatrixXf _head_output;
    _Head _head;
    int _prewarm_samples = 0;
    int _channels = 0;
    Eigen::MatrixXf _input_frames; // in_channels x maximum block
    std::vector<float*> _piece_in, _piece_out;
};

struct ConvNetConfig : public ModelConfig
{
    int channels = 0;
    std::vector<int> dilations;
    bool batchnorm = false;
    activations::ActivationConfig activation;
    int groups = 1;
    int in_channels = 1;
    int out_channels = 1;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) override;
};

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double expected_sample_rate);
ConvNetConfig parse_config_json (const nlohmann::json& config);

} // namespace convnet
} // namespace nam
