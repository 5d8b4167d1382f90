#pragma once

// The "LSTM" architecture: stacked long short-term memory cells and a linear
// head, run one frame at a time. The recurrent state carries over from block
// to block and starts from values stored in the document; the prewarm runs
// half a second of silence to settle it.

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/AlignedAllocator.h"
#include "nam/dsp.h"
#include "nam/registry.h"
#include "nam/simd/Kernels.h"

namespace nam
{
namespace lstm
{

class LSTMCell
{
public:
    // Reads gate weights (row-major), gate bias, initial hidden and initial
    // cell state, advancing the position, laid out for the given row of
    // kernels.
    LSTMCell (int input_size, int hidden_size, std::vector<float>::const_iterator& weights, const simd::Kernels& kernels);

    // The cell as the kernels step it (a frame's input goes to the start of
    // xh); its pointers stay valid while the cell lives where it is.
    simd::LstmCellData data() { return { _w.data(), _b.data(), _xh.data(), _c.data(), _ifgo.data(), _input_size, _hidden_size, _rows }; }
    int get_hidden_size() const { return _hidden_size; }

private:
    // Laid out as the kernels step it (simd::LstmCellData): the gates' rows
    // one after another, their total padded to a whole number of vectors.
    // Every buffer starts on a cache line: a frame streams all the weights
    // in vector loads, and a load split across two lines costs two (about
    // half the cell's speed).
    using Floats = std::vector<float, AlignedAllocator<float, 64>>;
    Floats _w; // column-major: input, forget, candidate, output gates
    Floats _b;
    Floats _xh; // input, then hidden state
    Floats _ifgo;
    Floats _c;
    int _input_size;
    int _hidden_size;
    int _rows;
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
    using Floats = std::vector<float, AlignedAllocator<float, 64>>;

    // Row-major, each row padded with zeros to whole vectors: each output is
    // one dot product in vectors over the padded hidden state.
    Floats _head_weight;
    Floats _head_bias;
    int _head_stride = 0;
    const simd::Kernels* _kernels;
    std::vector<LSTMCell> _layers;
    // The layers' kernel views, filled in at each call (sized at
    // construction: the audio thread allocates nothing).
    std::vector<simd::LstmCellData> _cells;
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
