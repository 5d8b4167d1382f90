/*
 * Turns a parsed JSON model document into a ready DSP, or throws. Data moves in two stages:
 * populate_dsp_data checks the document's depth and version and fills a dspData record, then build
 * finds the parser for the record's architecture, lets it read the config and creates the model
 * from the weights. The get_dsp overloads that take a document end in the one that takes only a
 * record, which uses up that record's weights. The version checkers are shared by the whole
 * process and read under a mutex.
 */
#include "nam/get_dsp.h"

#include <cmath>
#include <iostream>
#include <mutex>
#include <regex>
#include <stdexcept>

#include "nam/Linear.h"
#include "nam/document_guards.h"

namespace nam
{

namespace
{
// Raises the JSON library's own type error 305, with the wording its operator[] uses, so a
// document that is not an object fails like a plain lookup would.
[[noreturn]] void throwNotAnObject (const nlohmann::json& document)
{
    throw nlohmann::json::type_error::create (305, std::string ("cannot use operator[] with a string argument with ") + document.type_name(),
                                              &document);
}

// The reference points into the document, so it is valid only while the document lives unchanged.
const nlohmann::json& requiredKey (const nlohmann::json& document, const char* key)
{
    if (! document.is_object())
        throwNotAnObject (document);
    const auto it = document.find (key);
    if (it == document.end())
        throw std::runtime_error (std::string ("Model document is missing \"") + key + "\"");
    return *it;
}

std::string stringOf (const nlohmann::json& value)
{
    if (! value.is_string())
        guard::throw_type_error (value, "string");
    return value.get<std::string>();
}

// A JSON number as a double; booleans and everything else are refused.
double numberOf (const nlohmann::json& value)
{
    if (! value.is_number())
        guard::throw_type_error (value, "number");
    return value.get<double>();
}

class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
    // Refuses by shape first, then compares with the two limits. With a range of 0.5.0 to 0.7.0,
    // 0.4.9 gives 0, 0.6.12 gives 2, 0.7.3 gives 1 and 0.8.0 gives 0.
    int support (const std::string& v) const override
    {
        // Checked before the pattern: the regular expression engine recurses
        // per character and would overflow the stack on a long string.
        if (v.size() > guard::kMaxVersionLength)
            return 0;
        static const std::regex pattern ("^\\d+\\.\\d+\\.\\d+$", std::regex::ECMAScript);
        if (! std::regex_match (v, pattern))
            return 0;
        const Version version = ParseVersion (v);
        const Version latest = ParseVersion (LATEST_FULLY_SUPPORTED_NAM_FILE_VERSION);
        const Version earliest = ParseVersion (EARLIEST_SUPPORTED_NAM_FILE_VERSION);
        const auto below = [] (const Version& a, const Version& b) {
            if (a.major != b.major)
                return a.major < b.major;
            if (a.minor != b.minor)
                return a.minor < b.minor;
            return a.patch < b.patch;
        };
        if (below (version, earliest))
            return 0;
        if (version.major > latest.major || version.minor > latest.minor)
            return 0;
        // Only a newer patch of the latest release earns partial support; a newer minor or major
        // has already been refused.
        if (version.major == latest.major && version.minor == latest.minor && version.patch > latest.patch)
            return 1;
        return 2;
    }
};

struct VersionSupportRegistry
{
    std::mutex mutex;
    std::vector<std::unique_ptr<IVersionSupportChecker>> checkers;
};

VersionSupportRegistry& version_support_registry()
{
    // The core checker is added exactly once, even when several threads make the first call
    // together, so the list is never seen empty.
    static VersionSupportRegistry registry;
    static std::once_flag once;
    std::call_once (once, [] { registry.checkers.push_back (std::make_unique<CoreVersionSupportChecker>()); });
    return registry;
}

// An absent or null entry means "not given" and yields no value, but one of another type throws: a
// loudness of null is skipped, a loudness of "-18" is an error.
std::optional<double> metadataNumber (const nlohmann::json& metadata, const char* key)
{
    if (! metadata.is_object())
        return std::nullopt;
    const auto it = metadata.find (key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    return numberOf (*it);
}

std::unique_ptr<DSP> build (dspData& record, long long probe_frames)
{
    register_builtins();
    // Stays alive until the function returns, so it spans the parser, the construction of the
    // model and the prewarm check at the end.
    guard::ModelNesting nesting (probe_frames);
    verify_config_version (record.version);
    // The weights must be counted here, before they are moved into create_dsp.
    nesting.count_model (record.weights.size());

    ModelMetadata metadata;
    metadata.version = record.version;
    metadata.expected_sample_rate = record.expected_sample_rate;
    if (! record.metadata.is_null())
    {
        metadata.loudness = metadataNumber (record.metadata, "loudness");
        metadata.input_level_dbu = metadataNumber (record.metadata, "input_level_dbu");
        metadata.output_level_dbu = metadataNumber (record.metadata, "output_level_dbu");
    }

    const ConfigParser* parser = ConfigParserRegistry::instance().find (record.architecture);
    if (parser == nullptr)
        throw std::runtime_error ("No config parser registered for architecture: " + record.architecture);

    // Needed although populate_dsp_data checks the whole document, because a caller may hand
    // get_dsp a record it filled itself.
    guard::check_json_depth (record.config);
    std::unique_ptr<ModelConfig> config = (*parser) (record.config, record.expected_sample_rate);
    if (config == nullptr)
        throw std::runtime_error ("The architecture " + record.architecture + " gave no configuration");
    // Leaves record.weights moved from, so a record serves for one load only.
    auto model = create_dsp (std::move (config), std::move (record.weights), metadata);
    // The loader's range of rates comes after the model's own checks, so a
    // model refuses what it cannot take with its own message; nothing is
    // sized by the rate before this point.
    if (record.architecture == "Linear")
        Linear::check_training_sample_rate (record.expected_sample_rate);
    guard::check_sample_rate (record.expected_sample_rate);
    if (model != nullptr)
        nesting.check_prewarm (model->GetPrewarmSamples());
    return model;
}
} // namespace

Version ParseVersion (const std::string& version)
{
    const auto first = version.find ('.');
    // For "0.5.0" the dots are at 1 and 3, so the middle part is one character from position 2,
    // "5".
    const auto second = first == std::string::npos ? std::string::npos : version.find ('.', first + 1);
    std::string parts[3];
    if (first == std::string::npos || second == std::string::npos)
        throw std::invalid_argument ("Invalid version string: " + version);
    parts[0] = version.substr (0, first);
    parts[1] = version.substr (first + 1, second - first - 1);
    parts[2] = version.substr (second + 1);
    // Without this cut "0.7.\n5" would pass as 0.7.5, since std::stoi skips leading white space;
    // cut, the last part is empty and is refused.
    const auto newline = parts[2].find ('\n');
    if (newline != std::string::npos)
        parts[2].resize (newline);

    int values[3] {};
    for (int i = 0; i < 3; ++i)
    {
        // Rethrown with the same exception type so that the message shows the whole version, not
        // just the failing part.
        try
        {
            values[i] = std::stoi (parts[i]);
        }
        catch (const std::out_of_range&)
        {
            throw std::out_of_range ("Version string out of range: " + version);
        }
        catch (const std::invalid_argument&)
        {
            throw std::invalid_argument ("Invalid version string: " + version);
        }
        if (values[i] < 0)
            throw std::invalid_argument ("Negative version component: " + version);
    }
    return { values[0], values[1], values[2] };
}

// The most favourable verdict wins: 0 from one checker and 2 from another give 2. The lock is held
// while the checkers run, so a checker must not call back into this function.
int is_version_supported (const std::string& version)
{
    auto& registry = version_support_registry();
    std::lock_guard<std::mutex> lock (registry.mutex);
    int best = 0;
    for (const auto& checker : registry.checkers)
        best = std::max (best, checker->support (version));
    return best;
}

void verify_config_version (const std::string& version)
{
    const int support = is_version_supported (version);
    if (support == 0)
        throw std::runtime_error ("Model config is an unsupported version " + version + ".");
    if (support == 1)
        std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support." << std::endl;
}

std::vector<float> GetWeights (const nlohmann::json& document)
{
    if (! document.is_object() || ! document.contains ("weights"))
        throw std::runtime_error ("Corrupted model file is missing weights.");
    const auto& list = document.at ("weights");
    if (! list.is_array())
        guard::throw_type_error (list, "array");
    std::vector<float> weights;
    weights.reserve (list.size());
    for (const auto& value : list)
    {
        // Tested first because get<float> would accept a boolean and turn true into 1.
        if (! value.is_number())
            guard::throw_type_error (value, "number");
        const float w = value.get<float>();
        // Beyond float range a number becomes infinite; such a value would
        // stick in every filter after the model until a reset.
        if (! std::isfinite (w))
            throw std::runtime_error ("Model weights must be finite single-precision numbers");
        weights.push_back (w);
    }
    return weights;
}

// Returns -1.0 when no rate is given, the same value a fresh dspData holds. A null rate counts as
// given and throws, unlike a null metadata entry.
double get_sample_rate_from_nam_file (const nlohmann::json& document)
{
    if (document.is_object())
    {
        const auto it = document.find ("sample_rate");
        if (it != document.end())
            return numberOf (*it);
    }
    return -1.0;
}

void populate_dsp_data (const nlohmann::json& document, dspData& record)
{
    guard::check_json_depth (document);
    const std::string version = stringOf (requiredKey (document, "version"));
    verify_config_version (version);
    // Config and weights go into locals first, so a failure in either leaves the caller's record
    // as it was.
    nlohmann::json config = requiredKey (document, "config");
    std::vector<float> weights = GetWeights (document);
    record.version = stringOf (requiredKey (document, "version"));
    record.architecture = stringOf (requiredKey (document, "architecture"));
    record.config = std::move (config);
    const auto meta = document.find ("metadata");
    record.metadata = meta == document.end() ? nlohmann::json() : *meta;
    record.weights = std::move (weights);
    record.expected_sample_rate = get_sample_rate_from_nam_file (document);
}

namespace
{
// A record's documents are emptied from their leaves before it is destroyed:
// destroying a nested value allocates, and an allocation failing there, in a
// destructor, would end the process.
struct ReleasedOnExit
{
    dspData& record;
    ~ReleasedOnExit()
    {
        guard::release_document (record.config);
        guard::release_document (record.metadata);
    }
};
} // namespace

std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, DspLoadOptions options)
{
    dspData record;
    // Declared after the record, so it is destroyed before it, on a normal return and on an
    // exception alike.
    const ReleasedOnExit released { record };
    return get_dsp (document, record, options);
}

std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, dspData& record, DspLoadOptions options)
{
    populate_dsp_data (document, record);
    // The build consumes its record, so it gets a copy and the caller's record keeps its weights
    // and config.
    dspData copy;
    const ReleasedOnExit released { copy };
    copy = record;
    return get_dsp (copy, options);
}

std::unique_ptr<DSP> get_dsp (dspData& record, DspLoadOptions options)
{
    if (! options.prewarm_on_reset.has_value())
        return build (record, options.probe_frames);
    // The default has to be in force while build runs; the call after it sets the choice on the
    // finished model itself.
    ScopedPrewarmOnResetDefault scoped (*options.prewarm_on_reset);
    std::unique_ptr<DSP> model = build (record, options.probe_frames);
    model->SetPrewarmOnReset (*options.prewarm_on_reset);
    return model;
}

} // namespace nam
