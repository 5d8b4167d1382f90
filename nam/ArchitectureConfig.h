#pragma once

// Reading the keys of an architecture's "config" object. Model documents come
// from users: required keys are looked up with contains/at and named when
// missing, and every integer is a whole number within int range before it
// sizes anything.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "nam/document_guards.h"

namespace nam
{
namespace config_read
{

inline int whole_int (const nlohmann::json& value, const std::string& what) { return guard::to_int (value, what); }

// A required key: a missing one is named in the error. A config that is not an
// object raises the JSON library's error from operator[] as the loader expects.
inline const nlohmann::json& required (const nlohmann::json& config, const char* architecture, const char* key)
{
    if (! config.is_object())
        (void) config[key]; // throws "cannot use operator[] with a string argument with ..."
    if (! config.contains (key))
        throw std::runtime_error (std::string (architecture) + " config is missing '" + key + "'");
    return config.at (key);
}

inline int required_int (const nlohmann::json& config, const char* architecture, const char* key)
{
    return whole_int (required (config, architecture, key), std::string (architecture) + " '" + key + "'");
}

inline int optional_int (const nlohmann::json& config, const char* architecture, const char* key, int fallback)
{
    if (config.is_object() && config.contains (key))
        return whole_int (config.at (key), std::string (architecture) + " '" + key + "'");
    return fallback;
}

} // namespace config_read
} // namespace nam
