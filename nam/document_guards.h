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

// A document's "sample_rate" sizes what a model prewarms (an LSTM settles for
// half a second of its own rate): it must be -1 (unknown, as when absent) or
// lie within this range.
constexpr double kMinSampleRate = 1.0;
constexpr double kMaxSampleRate = 768000.0;

// The work a document may ask for while it loads. Its models (the document's
// own and every nested one) are counted; the prewarm runs at most
// kMaxPrewarmFrames frames, and those frames, plus the frames the caller
// runs after it (a probe of the output), times the cost of one frame of
// every model stay below kMaxPrewarmWork. That cost is the models' weights
// plus kModelFrameOverhead each (the fixed cost of a model's step): every
// architecture takes at most one multiply-add per weight and frame. A
// realistic capture asks for a few per cent of it (a 16-unit LSTM 2 %, the
// 23-layer WaveNet 4 %); one unit takes 0.15 to 0.85 ns here, so the largest
// accepted document loads in under two seconds on one core. With a probe of
// a few thousand frames the bound also caps the weights, and so the memory of
// the built model, at a few hundred thousand.
constexpr int kMaxModelsPerDocument = 64;
constexpr long long kMaxPrewarmFrames = 1 << 21;
constexpr long long kModelFrameOverhead = 256;
constexpr long long kMaxPrewarmWork = 1LL << 31;

// Memory a document's tree may take while it is parsed: kMaxJsonBytesPerByte
// times the text's size, plus kJsonBytesAllowance (the estimate counts 32
// bytes for a number). Real documents, whose weights are decimal fractions of
// 10 to 25 characters, take 1.5 to 3 times their size; a list of one-digit
// numbers would take 16.
constexpr std::size_t kMaxJsonBytesPerByte = 12;
constexpr std::size_t kJsonBytesAllowance = 1 << 20;

// Throws when the value nests deeper than the limit. Iterative, so a deep
// document cannot exhaust the stack here.
void check_json_depth (const nlohmann::json& value, int limit = kMaxJsonDepth);

// Parses a document's text. The nesting limit applies while parsing, before a
// level past it is built, and the tree's memory is bounded as above: either
// refusal throws (std::runtime_error, std::length_error). A text that is not
// JSON gives a discarded value, as the library's parse without exceptions.
nlohmann::json parse_document (const char* first, const char* last);

// The number of values in the "weights" list of a document's own object,
// read from its text without parsing it: a pass over the bytes that follows
// strings and nesting only. -1 when the text is not an object with such a
// list as far as the pass can tell (the parse then decides).
long long count_document_weights (const char* first, const char* last);

// Refuses a document whose own weights alone, counted as above, take its
// probe of `probe_frames` frames past the loader's work bound, with the
// message the loader gives when it counts them after the parse. The parse of
// such a document's text is most of the work of its refusal (a 400-unit
// LSTM's 13 MB took 0.2 to 0.8 s), so this runs before it.
void check_probe_work_before_parse (const char* first, const char* last, long long probe_frames);

// Empties a tree from its leaves up without allocating. The library's own
// destructor first moves every value of a tree into one list on the heap, so
// destroying a large tree while memory is exhausted would end the process;
// a caller holding a parsed document releases it with this first. Levels past
// kMaxJsonDepth (none, for a parsed document) are left to the destructor.
void release_document (nlohmann::json& value) noexcept;

// Throws unless the rate is -1 (unknown) or within kMinSampleRate to
// kMaxSampleRate.
void check_sample_rate (double rate);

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
// deeper than kMaxModelNesting. The outermost one also keeps the tally of the
// whole document: its models and their weights.
class ModelNesting
{
public:
    // The outermost one takes the frames its caller will run after the
    // prewarm; nested ones share it.
    explicit ModelNesting (long long probe_frames = 0);
    ~ModelNesting();
    ModelNesting (const ModelNesting&) = delete;
    ModelNesting& operator= (const ModelNesting&) = delete;

    // Counts one model of the document with its weights, before it is
    // built; throws past kMaxModelsPerDocument, or when the probe's frames
    // alone take the work past kMaxPrewarmWork.
    void count_model (std::size_t weights);
    bool is_outermost() const;
    // Throws when prewarming the document's model for `frames` frames is
    // beyond kMaxPrewarmFrames, or those frames and the probe's are beyond
    // kMaxPrewarmWork (outermost only).
    void check_prewarm (long long frames) const;
};

} // namespace nam::guard
