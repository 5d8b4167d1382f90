#pragma once

// The parsers of every architecture the registry knows, one namespace each.
// Each lives in its architecture's own source file.

#include <memory>

#include <nlohmann/json.hpp>

#include "nam/registry.h"

namespace nam::wavenet { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
namespace nam::lstm { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
namespace nam::convnet { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
namespace nam::linear { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
namespace nam::sequential { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
namespace nam::container { std::unique_ptr<ModelConfig> create_config (const nlohmann::json& config, double sample_rate); }
