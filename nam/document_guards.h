#pragma once

// Model documents come from users. These checks run before anything large is
// allocated or walked, so that a hostile document is refused with a plain
// exception instead of crashing the host, hanging it or exhausting memory.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam::guard
{

constexpr int kMaxJsonDepth = 64;          // nesting of arrays and objects in a document
constexpr int kMaxModelNesting = 8;        // model documents inside model documents
constexpr std::size_t kMaxVersionLength = 32;
constexpr long long kMaxHistoryFrames = 1 << 20; // receptive field / history of one model

// Throws when the value nests deeper than the limit. Iterative, so a deep
// document cannot exhaust the stack here.
void check_json_depth (const nlohmann::json& value, int limit = kMaxJsonDepth);

// The JSON library's own type error ("type must be number, but is string").
[[noreturn]] void throw_type_error (const nlohmann::json& value, const char* expected);

// An integer of a configuration: a JSON number that is a whole number within
// int range (true and false read as 1 and 0). `what` names it in messages.
int to_int (const nlohmann::json& value, const std::string& what);
// to_int, then value >= minimum.
int to_int_at_least (const nlohmann::json& value, int minimum, const std::string& what);
void require_at_least (long long value, long long minimum, const std::string& what);

// Overflow-checked 64-bit arithmetic for weight counts and storage sizes.
long long checked_add (long long a, long long b);
long long checked_mul (long long a, long long b);

void check_history_frames (long long frames);

// Counts model documents being built on this thread; refuses one nested
// deeper than kMaxModelNesting.
class ModelNesting
{
public:
    ModelNesting();
    ~ModelNesting();
    ModelNesting (const ModelNesting&) = delete;
    ModelNesting& operator= (const ModelNesting&) = delete;
};

} // namespace nam::guard
