/*
 * Maps architecture names to config parsers and turns a parsed config into a model carrying its
 * metadata. The single process-wide map has no lock, so registration must finish before other
 * threads look names up.
 */
#include "nam/registry.h"

#include <stdexcept>

namespace nam
{

ConfigParserRegistry& ConfigParserRegistry::instance()
{
    static ConfigParserRegistry registry;
    return registry;
}

void ConfigParserRegistry::RegisterParser (const std::string& name, ConfigParser parser)
{
    // emplace would silently keep the first parser, so a duplicate is refused here.
    if (_parsers.count (name) != 0)
        throw std::runtime_error ("Config parser already registered for: " + name);
    _parsers.emplace (name, std::move (parser));
}

const ConfigParser* ConfigParserRegistry::find (const std::string& name) const
{
    const auto it = _parsers.find (name);
    // Points into the map; adding further entries does not move it.
    return it == _parsers.end() ? nullptr : &it->second;
}

std::vector<std::string> ConfigParserRegistry::names() const
{
    std::vector<std::string> result;
    for (const auto& entry : _parsers)
        result.push_back (entry.first);
    return result;
}

std::unique_ptr<DSP> create_dsp (std::unique_ptr<ModelConfig> config, std::vector<float> weights, const ModelMetadata& metadata)
{
    // The config is owned here and destroyed on return, so the model must not refer to it.
    std::unique_ptr<DSP> model = config->create (std::move (weights), metadata.expected_sample_rate);
    if (model == nullptr)
        throw std::runtime_error ("The model's configuration built no model");
    if (metadata.loudness.has_value())
        model->SetLoudness (*metadata.loudness);
    if (metadata.input_level_dbu.has_value())
        model->SetInputLevel (*metadata.input_level_dbu);
    if (metadata.output_level_dbu.has_value())
        model->SetOutputLevel (*metadata.output_level_dbu);
    return model;
}

} // namespace nam
