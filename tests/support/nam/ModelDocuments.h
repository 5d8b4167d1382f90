#pragma once

// Generator of model documents for tests, benchmarks and fuzz targets: seeded
// weights, every architecture's configuration with its exact weight count,
// and broken variants. No model file comes from anywhere else.

#include <cstdint>
#include <functional>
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

// The message of the exception f throws, or "(no exception)".
std::string messageOf (const std::function<void()>& f);

// The message the loader refuses doc with, or "(loaded)". What the loader
// writes on std::cerr meanwhile is kept off the test's output: it goes to
// *warnings where that is given.
std::string loadError (const nlohmann::json& doc, std::string* warnings = nullptr);

// Whether s ends with end: for a message whose start names the document.
bool endsWith (const std::string& s, const std::string& end);

} // namespace namtest

namespace namtest
{

// One layer array of a generated "WaveNet" configuration. Fields left at
// their "absent" value are not written, so the reader's defaults apply.
struct ArraySpec
{
    int input_size = 1, condition_size = 1, channels = 4;
    int bottleneck = 0; // 0: absent (the reader uses channels)
    int head_size = 1, head_kernel_size = 1, head_dilation = 1;
    bool head_bias = true;
    bool legacy_head = false; // "head_size"/"head_bias" instead of a "head" object
    std::vector<int> kernel_sizes { 3, 3 };
    std::vector<int> dilations { 1, 2 };
    nlohmann::json activation = "Tanh";
    nlohmann::json gating_mode;           // null: absent
    nlohmann::json secondary_activation;  // null: absent
    int groups_input = 1, groups_input_mixin = 1;
    bool layer1x1 = true;
    int layer1x1_groups = 1;
    bool head1x1 = false;
    int head1x1_out = 1, head1x1_groups = 1;
    nlohmann::json films = nlohmann::json::object(); // key -> FiLM object
    nlohmann::json slimmable;             // null: absent
};

struct WaveNetSpec
{
    std::vector<ArraySpec> arrays { ArraySpec {} };
    nlohmann::json head;          // null: no post-stack head
    float head_scale = 0.5f;
    int in_channels = 0;          // 0: absent
    nlohmann::json condition_dsp; // null: none
};

nlohmann::json waveNetConfig (const WaveNetSpec& spec);
// A complete document with seeded weights of exactly the count it needs.
nlohmann::json waveNetDocument (const WaveNetSpec& spec, std::uint32_t seed = 1, const std::string& version = "0.6.0");

// Shapes the tests and benchmarks share.
WaveNetSpec tinyWaveNet();   // one layer, kernel 1, 2 channels
// The usual capture shape: two arrays of ten layers (kernel 3, dilations 1 to
// 512, Tanh), `channels` then half as many, a head of half then 1.
WaveNetSpec usualWaveNet (int channels);
WaveNetSpec mediumWaveNet(); // the usual shape of 8 and 4 channels
WaveNetSpec a2WaveNet (int channels); // the fixed 23-layer shape, 3 or 8 channels
extern const std::vector<int> kA2KernelSizes;
extern const std::vector<int> kA2Dilations;

} // namespace namtest
