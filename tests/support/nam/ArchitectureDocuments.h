#pragma once

// Model documents of the Linear, LSTM, ConvNet and composite architectures,
// built on the shared generator (seeded weights, exact weight counts), and a
// plain-loop double-precision reference for each: the models under test are
// compared against these, never against themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

namespace namtest
{

using Signal = std::vector<std::vector<float>>; // [channel][frame]

struct LinearShape
{
    int receptive_field = 64;
    bool bias = true;
    int in_channels = 1;
    int out_channels = 1;
    std::string implementation; // empty: key absent
};
long long linearWeightCount (const LinearShape& shape);
nlohmann::json linearDocument (const LinearShape& shape, std::uint32_t seed, std::optional<double> sample_rate = 48000.0);
// Impulse responses that decay like a real cabinet or room, so long ones stay
// in a sane level range.
std::vector<float> decayingWeights (std::size_t count, std::uint32_t seed, int receptive_field);

struct LstmShape
{
    int num_layers = 1;
    int input_size = 1;
    int hidden_size = 8;
    int in_channels = 1;
    int out_channels = 1;
};
long long lstmWeightCount (const LstmShape& shape);
nlohmann::json lstmDocument (const LstmShape& shape, std::uint32_t seed, std::optional<double> sample_rate = 48000.0);
// One layer of `hidden_size` units with a slow memory, as a trained capture
// may hold: every forget gate near 1 (bias +9, so the cell state keeps about
// 8000 frames), input gates mostly closed (bias -4), the candidates driven by
// the input and weak recurrent weights, so the cell state stays of the order
// of 1. Such a cell integrates any bias in its per-frame arithmetic over
// thousands of frames.
nlohmann::json slowMemoryLstmDocument (int hidden_size, std::uint32_t seed, std::optional<double> sample_rate = 48000.0);

struct ConvNetShape
{
    int channels = 8;
    std::vector<int> dilations { 1, 2, 4, 8 };
    bool batchnorm = true;
    std::string activation = "Tanh";
    int groups = 1;
    int in_channels = 1;
    int out_channels = 1;
};
long long convNetWeightCount (const ConvNetShape& shape);
nlohmann::json convNetDocument (const ConvNetShape& shape, std::uint32_t seed, std::optional<double> sample_rate = 48000.0);

nlohmann::json sequentialDocument (const std::vector<nlohmann::json>& children, std::optional<double> sample_rate = std::nullopt);
nlohmann::json containerDocument (const std::vector<std::pair<double, nlohmann::json>>& submodels,
                                  std::optional<double> sample_rate = std::nullopt);

// Reference output of a whole signal through a document of any of these
// architectures or a "WaveNet" (a container runs its last submodel, as after
// loading). The
// signal is processed from silence at the document's own rate.
Signal referenceOutput (const nlohmann::json& document, const Signal& input);

Signal seededInput (int channels, std::size_t frames, std::uint32_t seed);

// Runs a whole signal through a model in blocks whose sizes cycle through
// `block_sizes`, as a host with changing buffer sizes would.
Signal processInBlocks (nam::DSP& model, const Signal& input, const std::vector<int>& block_sizes);

// Largest absolute difference between two signals of the same shape.
double maxAbsDifference (const Signal& a, const Signal& b);

} // namespace namtest
