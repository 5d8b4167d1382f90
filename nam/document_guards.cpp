#include "nam/document_guards.h"

#include <cmath>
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

namespace
{
thread_local int gModelNesting = 0;
}

ModelNesting::ModelNesting()
{
    if (gModelNesting >= kMaxModelNesting)
        throw std::runtime_error ("Model documents are nested deeper than " + std::to_string (kMaxModelNesting) + " levels");
    ++gModelNesting;
}

ModelNesting::~ModelNesting()
{
    --gModelNesting;
}

} // namespace nam::guard
