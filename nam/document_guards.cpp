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
        for (const auto& child : *node)
            if (child.is_structured())
                pending.emplace_back (&child, depth + 1);
    }
}

void throw_type_error (const nlohmann::json& value, const char* expected)
{
    throw nlohmann::json::type_error::create (302, std::string ("type must be ") + expected + ", but is " + value.type_name(), &value);
}

int to_int (const nlohmann::json& value, const std::string& what)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer())
    {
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
        if (! std::isfinite (d) || d != std::trunc (d))
            throw std::invalid_argument (what + " must be a whole number");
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
    BoundedBuilder (Json& root, std::size_t budget) : builder (root, false), budget (budget) {}

    bool null() { return charge (kValue) && builder.null(); }
    bool boolean (bool v) { return charge (kValue) && builder.boolean (v); }
    bool number_integer (Json::number_integer_t v) { return charge (kValue) && builder.number_integer (v); }
    bool number_unsigned (Json::number_unsigned_t v) { return charge (kValue) && builder.number_unsigned (v); }
    bool number_float (Json::number_float_t v, const Json::string_t& s) { return charge (kValue) && builder.number_float (v, s); }
    bool string (Json::string_t& v) { return charge (kValue + kHeap + v.size()) && builder.string (v); }
    bool binary (Json::binary_t& v) { return charge (kValue + kHeap + v.size()) && builder.binary (v); }
    bool key (Json::string_t& v) { return charge (kMember + v.size()) && builder.key (v); }
    bool start_object (std::size_t n) { return enter() && charge (kValue + kHeap) && builder.start_object (n); }
    bool start_array (std::size_t n) { return enter() && charge (kValue + kHeap) && builder.start_array (n); }
    bool end_object() { --depth; return builder.end_object(); }
    bool end_array() { --depth; return builder.end_array(); }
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

thread_local int gModelNesting = 0;
thread_local int gDocumentModels = 0;
thread_local long long gDocumentWeights = 0;
thread_local long long gProbeFrames = 0;

// Frames times the cost of one frame of every model counted so far.
bool withinWork (long long frames)
{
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
    const auto budget = size > (std::numeric_limits<std::size_t>::max() - kJsonBytesAllowance) / kMaxJsonBytesPerByte
                            ? std::numeric_limits<std::size_t>::max()
                            : kMaxJsonBytesPerByte * size + kJsonBytesAllowance;
    Json result;
    BoundedBuilder builder (result, budget);
    bool parsed = false;
    try
    {
        parsed = Json::sax_parse (first, last, &builder, nlohmann::detail::input_format_t::json, true);
    }
    catch (...)
    {
        release_document (result);
        throw;
    }
    if (parsed)
        return result;
    release_document (result);
    if (builder.too_deep)
        throw std::runtime_error ("Model document nests deeper than " + std::to_string (kMaxJsonDepth) + " levels");
    if (builder.too_large)
        throw std::length_error ("Model document needs more than " + std::to_string (kMaxJsonBytesPerByte)
                                 + " times its size in memory");
    return Json (Json::value_t::discarded);
}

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
    if (++gDocumentModels > kMaxModelsPerDocument)
        throw std::length_error ("Model document holds more than " + std::to_string (kMaxModelsPerDocument) + " models");
    gDocumentWeights = checked_add (gDocumentWeights, (long long) std::min<std::size_t> (weights, (std::size_t) LLONG_MAX));
    if (! withinWork (gProbeFrames))
        throwBeyondWork ("probe", gProbeFrames);
}

void ModelNesting::check_prewarm (long long frames) const
{
    if (! is_outermost())
        return;
    if (frames > kMaxPrewarmFrames || ! withinWork (checked_add (std::max (0LL, frames), gProbeFrames)))
    {
        if (gProbeFrames == 0)
            throw std::length_error ("Model's prewarm (" + std::to_string (frames) + " frames of " + std::to_string (gDocumentModels)
                                     + " models) exceeds the limit of the loader");
        throwBeyondWork ("prewarm and probe", checked_add (std::max (0LL, frames), gProbeFrames));
    }
}

} // namespace nam::guard
