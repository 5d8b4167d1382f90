#pragma once

// Generator of model documents for tests, benchmarks and fuzz targets: seeded
// weights, every architecture's configuration with its exact weight count,
// and broken variants. No model file comes from anywhere else.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace namtest
{

// Uniform in [-scale, scale], reproducible from the seed.
std::vector<float> seededWeights (std::size_t count, std::uint32_t seed, float scale = 0.3f);
std::vector<float> seededSignal (std::size_t count, std::uint32_t seed, float amplitude = 0.5f);

// The top level of a document around a configuration and its weights.
nlohmann::json document (const std::string& architecture, const nlohmann::json& config, const std::vector<float>& weights,
                         const std::string& version = "0.6.0");

// Broken variants of a valid document.
nlohmann::json withOneWeightMore (nlohmann::json doc);
nlohmann::json withOneWeightLess (nlohmann::json doc);
nlohmann::json without (nlohmann::json doc, const std::string& key);
nlohmann::json with (nlohmann::json doc, const std::string& key, nlohmann::json value);
// A value nested `depth` arrays deep, built without recursion.
nlohmann::json nestedArrays (int depth);

} // namespace namtest
