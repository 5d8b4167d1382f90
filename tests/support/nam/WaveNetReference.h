#pragma once

// A plain-loop evaluator of "WaveNet" documents, written from the document
// format alone: it reads the configuration and the weight list itself and
// runs every convolution as a direct sum over the whole signal (zeros before
// the first frame). Slow and obvious on purpose: the reference the models
// are checked against.

#include <vector>

#include <nlohmann/json.hpp>

namespace namtest
{

using Signal = std::vector<std::vector<float>>; // [channel][frame]

// Number of weights a "WaveNet" configuration reads, head scale included.
long long referenceWaveNetWeightCount (const nlohmann::json& config);

// Runs a whole "WaveNet" document (config and weights) over the input.
Signal referenceWaveNet (const nlohmann::json& document, const Signal& input);

// The same document run with fewer channels per layer array (one count per
// array): every layer keeps its lowest-numbered rows and columns of the
// full weights. The condition model runs at its full size.
Signal referenceSlimWaveNet (const nlohmann::json& document, const std::vector<int>& channels, const Signal& input);

} // namespace namtest
