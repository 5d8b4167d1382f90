#pragma once

// The "LSTM" architecture: stacked long short-term memory cells and a linear
// head, run one frame at a time. The recurrent state carries over from block
// to block and starts from values stored in the document; the prewarm runs
// half a second of silence to settle it.

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace lstm
{

class LSTMCell
{
public:
    // Reads gate weights (row-major), gate bias, initial hidden and initial
    // cell state, advancing the position.
    LSTMCell (int input_size, int hidden_size, std::vector<float>::const_iterator& weights);

    void process_ (const Eigen::Ref<const Eigen::VectorXf>& x);
    auto get_hidden_state() const { return _xh.tail (_hidden_size); }
    int get_hidden_size() const { return _hidden_size; }

private:
    Eigen::MatrixXf _w; // 4H x (I + H): input, forget, candidate, output gates
    Eigen::VectorXf _b;
    Eigen::VectorXf _xh; // input, then hidden state
    Eigen::VectorXf _ifgo;
    Eigen::VectorXf _c;
    int _input_size;
    int _hidden_size;
};

class LSTM : public DSP
{
public:
    LSTM (int in_channels,
          int out_channels,
          int num_layers,
          int input_size,
          int hidden_size,
          const std::vector<float>& weights,
          double expected_sample_rate);

    void process (float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override;

    // Values a document of this shape must hold, in 64 bits (-1 when a size is
    // negative).
    static long long required_weights (int in_channels, int out_channels, int num_layers, int input_size, int hidden_size);

private:
    void _process_sample();

    Eigen::MatrixXf _head_weight;
    Eigen::VectorXf _head_bias;
    std::vector<LSTMCell> _layers;
    Eigen::VectorXf _input;
    Eigen::VectorXf _output;
};

struct LSTMConfig : public ModelConfig
{
    int num_layers = 0;
    int input_size = 0;
    int hidden_size = 0;
    int in_channels = 1;
    int out_channels = 1;

    std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) override;
};

std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double expected_sample_rate);
LSTMConfig parse_config_json (const nlohmann::json& config);

} // namespace lstm
} // namespace nam
