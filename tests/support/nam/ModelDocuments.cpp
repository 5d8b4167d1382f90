#include "support/nam/ModelDocuments.h"

#include <random>

namespace namtest
{

std::vector<float> seededWeights (std::size_t count, std::uint32_t seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> w (count);
    for (auto& v : w)
        v = dist (rng);
    return w;
}

std::vector<float> seededSignal (std::size_t count, std::uint32_t seed, float amplitude)
{
    return seededWeights (count, seed ^ 0x5eed5eedu, amplitude);
}

nlohmann::json document (const std::string& architecture, const nlohmann::json& config, const std::vector<float>& weights,
                         const std::string& version)
{
    nlohmann::json doc;
    doc["version"] = version;
    doc["architecture"] = architecture;
    doc["config"] = config;
    doc["weights"] = weights;
    return doc;
}

nlohmann::json withOneWeightMore (nlohmann::json doc)
{
    doc["weights"].push_back (0.125f);
    return doc;
}

nlohmann::json withOneWeightLess (nlohmann::json doc)
{
    doc["weights"].erase (doc["weights"].size() - 1);
    return doc;
}

nlohmann::json without (nlohmann::json doc, const std::string& key)
{
    doc.erase (key);
    return doc;
}

nlohmann::json with (nlohmann::json doc, const std::string& key, nlohmann::json value)
{
    doc[key] = std::move (value);
    return doc;
}

nlohmann::json nestedArrays (int depth)
{
    // Parsing is iterative in the JSON library, building by assignment is not.
    std::string text (static_cast<std::size_t> (depth), '[');
    text.append (static_cast<std::size_t> (depth), ']');
    return nlohmann::json::parse (text);
}

} // namespace namtest
