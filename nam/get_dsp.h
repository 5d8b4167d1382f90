#pragma once

// Reading a model document: top level, version gate, metadata, and the
// hand-off to the registered architecture. Every failure is an exception
// with an English message; no half-built model survives.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{

struct dspData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata;
    std::vector<float> weights;
    double expected_sample_rate = -1.0;
};

struct DspLoadOptions
{
    std::optional<bool> prewarm_on_reset;
    // Frames the caller runs through the model after its prewarm (a probe
    // of its output, say). They count in the loader's bound on the work of a
    // load (nam/document_guards.h), which refuses the document before
    // anything is built or run.
    long long probe_frames = 0;
};

class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    // 0 unsupported, 1 partially supported, 2 supported.
    virtual int support (const std::string& version) const = 0;
};

std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, DspLoadOptions options = {});
std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, dspData& record, DspLoadOptions options = {});
std::unique_ptr<DSP> get_dsp (dspData& record, DspLoadOptions options = {});

void populate_dsp_data (const nlohmann::json& document, dspData& record);
std::vector<float> GetWeights (const nlohmann::json& document);
double get_sample_rate_from_nam_file (const nlohmann::json& document);

struct Version
{
    int major = 0, minor = 0, patch = 0;
};
Version ParseVersion (const std::string& version);
int is_version_supported (const std::string& version);
void verify_config_version (const std::string& version);

} // namespace nam
