#pragma once

// The architecture registry: architecture name -> parser of that
// architecture's "config", whose result builds the model from the flat
// weight list. Filled once by register_builtins() and only read afterwards.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

namespace nam
{

constexpr const char* EARLIEST_SUPPORTED_NAM_FILE_VERSION = "0.5.0";
constexpr const char* LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION = "0.7.0";
// The one channel-reduction method a slimmable WaveNet array may name.
constexpr const char* SLIMMABLE_METHOD = "slice_channels_uniform";

// What travels from the document to the built model.
struct ModelMetadata
{
    std::string version;
    double expected_sample_rate = -1.0;
    std::optional<double> loudness;
    std::optional<double> input_level_dbu;
    std::optional<double> output_level_dbu;
};

class ModelConfig
{
public:
    ModelConfig() = default;
    ModelConfig (const ModelConfig&) = default;
    ModelConfig& operator= (const ModelConfig&) = default;
    virtual ~ModelConfig() = default;
    // Builds the model, consuming the weights in the architecture's order.
    virtual std::unique_ptr<DSP> create (std::vector<float> weights, double sample_rate) = 0;
};

using ConfigParser = std::function<std::unique_ptr<ModelConfig> (const nlohmann::json& config, double sample_rate)>;

class ConfigParserRegistry
{
public:
    static ConfigParserRegistry& instance();

    void RegisterParser (const std::string& name, ConfigParser parser);
    // Null when the name is not registered (names match exactly, case included).
    const ConfigParser* find (const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::unordered_map<std::string, ConfigParser> _parsers;
};

// Builds the model and attaches the metadata that the document gives.
std::unique_ptr<DSP> create_dsp (std::unique_ptr<ModelConfig> config, std::vector<float> weights, const ModelMetadata& metadata);

// Registers the activations and every architecture. Called once at start-up
// (further calls do nothing); the loader calls it too, so a model can never
// be looked up in an empty registry.
void register_builtins();

} // namespace nam
