/*
 * Bounds what a model document may cost: its nesting, the memory of its parsed tree, its integers
 * and sample rate, and the work of running its models. Document text can first go through a quick
 * byte scan that counts its weights, then through a parser wrapper that stops at the first value
 * beyond a bound. The work limits share thread-local tallies, which the outermost ModelNesting on
 * a thread clears and nested ones add to. A ModelNesting must therefore exist before models are
 * counted, and the prewarm check covers only those counted by then. Refusals are exceptions, while
 * malformed text gives a discarded value.
 */
#include "nam/document_guards.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <limits>
#include <stdexcept>
#include <utility>

namespace nam::guard
{

// The root is level 1, so with a limit of 2 the value [[1]] passes and [[[1]]] throws. A scalar
// passes under any limit.
void check_json_depth (const nlohmann::json& value, int limit)
{
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &value, 1 } };
    while (! pending.empty())
    {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (! node->is_structured())
            continue;
        if (depth > limit)
            throw std::runtime_error ("Model document nests deeper than " + std::to_string (limit) + " levels");
        // Only containers are queued: scalars add no level, and a list of a million numbers would
        // otherwise put a million entries on the stack.
        for (const auto& child : *node)
            if (child.is_structured())
                pending.emplace_back (&child, depth + 1);
    }
}

void throw_type_error (const nlohmann::json& value, const char* expected)
{
    // 302 is the library's id for a type mismatch, so a handler sees the same kind of error as
    // from a failed get().
    throw nlohmann::json::type_error::create (302, std::string ("type must be ") + expected + ", but is " + value.type_name(), &value);
}

// The library stores booleans, signed and unsigned integers and floats as separate kinds, so each
// is tried in turn: true gives 1, 3.0 gives 3, 2.5 throws std::invalid_argument, 3000000000 throws
// std::out_of_range, and a string or null throws the type error.
int to_int (const nlohmann::json& value, const std::string& what)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer())
    {
        // is_number_integer() holds for signed and unsigned values alike. Unsigned ones are read
        // as such, because one above the signed 64-bit maximum would turn negative as int64_t.
        if (value.is_number_unsigned())
        {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t> (std::numeric_limits<int>::max()))
                throw std::out_of_range (what + " (" + std::to_string (u) + ") is out of range");
            return static_cast<int> (u);
        }
        const auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            throw std::out_of_range (what + " (" + std::to_string (i) + ") is out of range");
        return static_cast<int> (i);
    }
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        // Infinity equals its own truncation, so it needs the separate finiteness test.
        if (! std::isfinite (d) || d != std::trunc (d))
            throw std::invalid_argument (what + " must be a whole number");
        // Both int limits are exact as doubles, so a value that passes here converts without
        // undefined behaviour.
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            throw std::out_of_range (what + " is out of range");
        return static_cast<int> (d);
    }
    throw_type_error (value, "number");
}

void require_at_least (long long value, long long minimum, const std::string& what)
{
    if (value < minimum)
        throw std::invalid_argument (what + " (" + std::to_string (value) + ") must be at least " + std::to_string (minimum));
}

int to_int_at_least (const nlohmann::json& value, int minimum, const std::string& what)
{
    const int v = to_int (value, what);
    require_at_least (v, minimum, what);
    return v;
}

// The builtin reports overflow through its return value instead of performing an undefined signed
// overflow. Throwing keeps a wrapped, small-looking total from passing a later limit.
long long checked_add (long long a, long long b)
{
    long long r = 0;
    if (__builtin_add_overflow (a, b, &r))
        throw std::length_error ("Model is too large");
    return r;
}

long long checked_mul (long long a, long long b)
{
    long long r = 0;
    if (__builtin_mul_overflow (a, b, &r))
        throw std::length_error ("Model is too large");
    return r;
}

void check_history_frames (long long frames)
{
    if (frames > kMaxHistoryFrames)
        throw std::length_error ("Model's receptive field (" + std::to_string (frames) + " frames) exceeds the limit of "
                                 + std::to_string (kMaxHistoryFrames));
}

void check_sample_rate (double rate)
{
    // Written as a test for acceptance, so that NaN, which fails all three comparisons, goes on to
    // the throw.
    if (rate == -1.0 || (rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return;
    std::ostringstream message;
    message << "Model sample rate (" << rate << ") must lie within " << kMinSampleRate << " to " << kMaxSampleRate << " Hz";
    throw std::runtime_error (message.str());
}

namespace
{
using Json = nlohmann::json;

// Builds the tree through the library's own builder, counting levels and an
// estimate of the memory each value takes (its slot, container or string
// storage and the allocator's overhead), and stops at the first value past a
// bound, before it is built.
class BoundedBuilder
{
public:
    // The false stops the library's builder from throwing its own errors; it returns false
    // instead, like the handlers here.
    BoundedBuilder (Json& root, std::size_t limit) : builder (root, false), budget (limit) {}

    // Returning false from a handler ends the parse, and the && keeps the wrapped builder from
    // receiving a refused value.
    bool null() { return charge (kValue) && builder.null(); }
    bool boolean (bool v) { return charge (kValue) && builder.boolean (v); }
    bool number_integer (Json::number_integer_t v) { return charge (kValue) && builder.number_integer (v); }
    bool number_unsigned (Json::number_unsigned_t v) { return charge (kValue) && builder.number_unsigned (v); }
    bool number_float (Json::number_float_t v, const Json::string_t& s) { return charge (kValue) && builder.number_float (v, s); }
    bool string (Json::string_t& v) { return charge (kValue + kHeap + v.size()) && builder.string (v); }
    bool binary (Json::binary_t& v) { return charge (kValue + kHeap + v.size()) && builder.binary (v); }
    bool key (Json::string_t& v) { return charge (kMember + v.size()) && builder.key (v); }
    // enter() runs before charge(), so a container past the depth limit sets too_deep alone and
    // parse_document can tell the two refusals apart.
    bool start_object (std::size_t n) { return enter() && charge (kValue + kHeap) && builder.start_object (n); }
    bool start_array (std::size_t n) { return enter() && charge (kValue + kHeap) && builder.start_array (n); }
    bool end_object() { --depth; return builder.end_object(); }
    bool end_array() { --depth; return builder.end_array(); }
    // A syntax error sets neither flag, which is how parse_document recognises text that is not
    // JSON.
    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool too_deep = false, too_large = false;

private:
    // A value's slot (arrays keep up to twice their size while they grow),
    // a block from the allocator, and an object member (tree node with its
    // key string).
    static constexpr std::size_t kValue = 2 * sizeof (Json), kHeap = 48, kMember = 96;

    bool enter()
    {
        if (++depth <= kMaxJsonDepth)
            return true;
        too_deep = true;
        return false;
    }

    // The total does not go down when a container closes, since the finished tree still holds its
    // values.
    bool charge (std::size_t bytes)
    {
        used += bytes;
        if (used <= budget)
            return true;
        too_large = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> builder;
    std::size_t budget, used = 0;
    int depth = 0;
};

// The nesting level and the tally of the document being loaded on this thread. The last three mean
// something only while a ModelNesting is alive; being per thread, parallel loads do not add up.
thread_local int gModelNesting = 0;
thread_local int gDocumentModels = 0;
thread_local long long gDocumentWeights = 0;
thread_local long long gProbeFrames = 0;

// Frames times the cost of one frame of every model counted so far.
bool withinWork (long long frames)
{
    // One model of 1000 weights costs 1000 + 256 = 1256 per frame, so up to 1709779 frames fit
    // within 2^31. A product that overflows counts as beyond the limit.
    const long long perFrame = checked_add (gDocumentWeights, kModelFrameOverhead * gDocumentModels);
    long long work = 0;
    return ! __builtin_mul_overflow (std::max (0LL, frames), perFrame, &work) && work <= kMaxPrewarmWork;
}

[[noreturn]] void throwBeyondWork (const char* what, long long frames)
{
    const long long perFrame = checked_add (gDocumentWeights, kModelFrameOverhead * gDocumentModels);
    throw std::length_error ("Model's " + std::string (what) + " (" + std::to_string (frames) + " frames of " + std::to_string (gDocumentModels)
                             + " models, " + std::to_string (perFrame) + " multiply-adds per frame) exceeds the limit of the loader");
}
} // namespace

namespace
{
// Children are emptied before their parent is cleared, so each clear() destroys only scalars,
// strings and already empty containers. The depth test bounds the recursion and hence the stack it
// takes.
void release_level (Json& value, int depth) noexcept
{
    if (! value.is_structured() || depth > kMaxJsonDepth)
        return;
    for (auto& child : value)
        release_level (child, depth + 1);
    if (value.is_array())
        value.get_ref<Json::array_t&>().clear();
    else
        value.get_ref<Json::object_t&>().clear();
}
} // namespace

void release_document (Json& value) noexcept { release_level (value, 1); }

Json parse_document (const char* first, const char* last)
{
    const auto size = std::size_t (last - first);
    // Dividing first avoids overflow in the product; a size too large for it gets the highest
    // possible budget. A text of 1 MiB may take 12 + 1 = 13 MiB.
    const auto budget = size > (std::numeric_limits<std::size_t>::max() - kJsonBytesAllowance) / kMaxJsonBytesPerByte
                            ? std::numeric_limits<std::size_t>::max()
                            : kMaxJsonBytesPerByte * size + kJsonBytesAllowance;
    Json result;
    BoundedBuilder builder (result, budget);
    bool parsed = false;
    try
    {
        // The last argument asks for a strict parse: anything but white space after the first
        // value makes it fail.
        parsed = Json::sax_parse (first, last, &builder, nlohmann::detail::input_format_t::json, true);
    }
    catch (...)
    {
        // A failed allocation can land here with a partly built tree, which has to be emptied
        // before unwinding runs its destructor.
        release_document (result);
        throw;
    }
    if (parsed)
        return result;
    // A refused or malformed text also leaves a partial tree, which must not reach the caller.
    release_document (result);
    if (builder.too_deep)
        throw std::runtime_error ("Model document nests deeper than " + std::to_string (kMaxJsonDepth) + " levels");
    if (builder.too_large)
        throw std::length_error ("Model document needs more than " + std::to_string (kMaxJsonBytesPerByte)
                                 + " times its size in memory");
    return Json (Json::value_t::discarded);
}

namespace
{
// These are the four characters JSON allows between tokens; std::isspace accepts more and depends
// on the locale.
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipSpace (const char* p, const char* last)
{
    while (p < last && isSpace (*p))
        ++p;
    return p;
}

// Past the string that starts at p (on its opening quote), or nullptr when
// it does not end.
const char* skipString (const char* p, const char* last)
{
    for (++p; p < last; ++p)
    {
        // A backslash hides the byte after it, so an escaped quote does not end the string.
        if (*p == '\\')
            ++p;
        else if (*p == '"')
            return p + 1;
    }
    return nullptr;
}

// The bytes that open, close or separate values: all else is skipped at
// the speed of one table look-up a byte.
struct Structural
{
    bool is[256] {};
    Structural()
    {
        // The index goes through unsigned char because a plain char can be negative for non-ASCII
        // bytes.
        for (char c : { '"', '[', ']', '{', '}', ',' })
            is[static_cast<unsigned char> (c)] = true;
    }
};
const Structural structural;

// Past one value that starts at p, counting the values at its own first
// level into `items` when it is an array; nullptr when the text ends inside
// it or it nests past the parse's bound.
const char* skipValue (const char* p, const char* last, long long* items)
{
    if (p >= last)
        return nullptr;
    if (*p == '"')
        return skipString (p, last);
    if (*p != '[' && *p != '{')
    {
        // A number or literal runs up to a separator, closing bracket or space; its spelling is
        // left to the parse.
        while (p < last && *p != ',' && *p != ']' && *p != '}' && ! isSpace (*p))
            ++p;
        return p;
    }
    const char* first = skipSpace (p + 1, last);
    // [] and [5] both have no comma at depth 1, so emptiness is settled beforehand. [1,[2,3],4]
    // has two commas at depth 1 and counts as 3, the inner comma being at depth 2.
    const bool empty = first < last && (*first == ']' || *first == '}');
    int depth = 0;
    long long commas = 0;
    for (; p < last; ++p)
    {
        while (p < last && ! structural.is[(unsigned char) *p])
            ++p;
        if (p >= last)
            break;
        const char c = *p;
        if (c == '"')
        {
            p = skipString (p, last);
            if (p == nullptr)
                return nullptr;
            // skipString returns the position after the closing quote; stepping back lets the
            // loop's own increment land there instead of skipping a byte.
            --p;
        }
        else if (c == ',')
        {
            if (depth == 1)
                ++commas;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonDepth)
                return nullptr;
        }
        else if (--depth == 0)
        {
            // The count is written only on this path, so a nullptr return leaves the caller's
            // value untouched.
            if (items != nullptr)
                *items = empty ? 0 : commas + 1;
            return p + 1;
        }
    }
    return nullptr;
}
} // namespace

// Walks the members of the outer object and steps over each value whole, so a "weights" key inside
// a nested object is not counted: {"a":{"weights":[1]},"weights":[1,2,3]} gives 3, and {} gives
// -1.
long long count_document_weights (const char* first, const char* last)
{
    static constexpr char name[] = "\"weights\"";
    constexpr std::size_t nameLength = sizeof (name) - 1;
    const char* p = skipSpace (first, last);
    if (p >= last || *p != '{')
        return -1;
    long long weights = -1;
    p = skipSpace (p + 1, last);
    if (p < last && *p == '}')
        return -1;
    while (p < last)
    {
        if (*p != '"')
            return -1;
        const char* keyEnd = skipString (p, last);
        if (keyEnd == nullptr)
            return -1;
        // Both the key's range and name include the quotes, so nine bytes are compared.
        const bool isWeights = std::size_t (keyEnd - p) == nameLength && std::equal (p, keyEnd, name);
        p = skipSpace (keyEnd, last);
        if (p >= last || *p != ':')
            return -1;
        p = skipSpace (p + 1, last);
        // Stays -1 unless the value is a list, so a later "weights":null also replaces the count
        // of an earlier list.
        long long items = -1;
        const bool isList = p < last && *p == '[';
        p = skipValue (p, last, isWeights && isList ? &items : nullptr);
        if (p == nullptr)
            return -1;
        // A repeated key takes its last value, as in the parse.
        if (isWeights)
            weights = items;
        p = skipSpace (p, last);
        if (p < last && *p == '}')
            return weights;
        if (p >= last || *p != ',')
            return -1;
        p = skipSpace (p + 1, last);
    }
    return -1;
}

void check_probe_work_before_parse (const char* first, const char* last, long long probe_frames)
{
    const long long weights = count_document_weights (first, last);
    if (weights < 0)
        return;
    // A temporary tally, left behind for the next outermost ModelNesting to clear. Call this with
    // no ModelNesting alive on the thread: as a nested one it would ignore probe_frames and add
    // these weights to the running document.
    ModelNesting nesting (probe_frames);
    nesting.count_model ((std::size_t) weights);
}

// The limit is tested before the level is raised, because a constructor that throws gets no
// destructor call to lower it again. Only the outermost resets the tally, so nested models
// accumulate in it.
ModelNesting::ModelNesting (long long probe_frames)
{
    if (gModelNesting >= kMaxModelNesting)
        throw std::runtime_error ("Model documents are nested deeper than " + std::to_string (kMaxModelNesting) + " levels");
    if (gModelNesting == 0)
    {
        gDocumentModels = 0;
        gDocumentWeights = 0;
        gProbeFrames = std::max (0LL, probe_frames);
    }
    ++gModelNesting;
}

ModelNesting::~ModelNesting()
{
    --gModelNesting;
}

bool ModelNesting::is_outermost() const { return gModelNesting == 1; }

void ModelNesting::count_model (std::size_t weights)
{
    // The 64th model passes and the 65th throws.
    if (++gDocumentModels > kMaxModelsPerDocument)
        throw std::length_error ("Model document holds more than " + std::to_string (kMaxModelsPerDocument) + " models");
    // The clamp keeps a size_t above LLONG_MAX from turning negative and lowering the total.
    gDocumentWeights = checked_add (gDocumentWeights, (long long) std::min<std::size_t> (weights, (std::size_t) LLONG_MAX));
    if (! withinWork (gProbeFrames))
        throwBeyondWork ("probe", gProbeFrames);
}

void ModelNesting::check_prewarm (long long frames) const
{
    // A nested model is not judged by itself; its weights are already in the tally the outermost
    // check uses.
    if (! is_outermost())
        return;
    if (frames > kMaxPrewarmFrames || ! withinWork (checked_add (std::max (0LL, frames), gProbeFrames)))
    {
        // Without a probe the message speaks of the prewarm alone, leaving out a probe the caller
        // never asked for.
        if (gProbeFrames == 0)
            throw std::length_error ("Model's prewarm (" + std::to_string (frames) + " frames of " + std::to_string (gDocumentModels)
                                     + " models) exceeds the limit of the loader");
        throwBeyondWork ("prewarm and probe", checked_add (std::max (0LL, frames), gProbeFrames));
    }
}

} // namespace nam::guard
