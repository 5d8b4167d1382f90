#pragma once

#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the host and the decoder program say to each other over the child's
// standard input and output: plain little-endian records, each with a magic
// and an exact length, so that a short, long or lying message is told from a
// sound one before anything of it is used.
namespace grivo::decoder
{
enum class Mode : std::uint32_t
{
    decode = 1,
    describe = 2
};

struct Request
{
    Mode mode = Mode::decode;
    Bounds bounds;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// The request's fixed part (everything before the file's bytes).
constexpr std::size_t requestHeaderSize = 4 + 4 + 4 + 4 + 4 + 8 + 8 + 8 + 8 + 8 + 8;
// The answer's fixed part, and the longest refusal text it may carry.
constexpr std::size_t answerHeaderSize = 4 + 4 + 4 + 8 + 4 + 8 + 4 + 8 + 4;
constexpr std::size_t maxRefusalBytes = 1024;

// The request's fixed part; the file's bytes follow it as they are.
std::vector<std::uint8_t> encodeRequestHeader (const Request& request);

// Reads the fixed part of a request; false when it is no sound request. On
// success `fileBytes` is the count of the file's bytes that follow.
bool parseRequestHeader (const std::uint8_t* data, std::size_t size, Request& request, std::uint64_t& fileBytes);

// The answer for what was decoded (or refused, or described).
std::vector<std::uint8_t> encodeAnswer (Mode mode, const Decoded& decoded);

// The most an answer to a request of these bounds can hold: what the host
// reads at most.
std::uint64_t maxAnswerSize (Mode mode, const Bounds& bounds);

// The host's reading of a decode's answer. Whatever the bytes, the result
// is either samples that keep every bound (rate, channels, frames, finite
// values) or a refusal: an answer whose header lies about its length, that
// is short or long, holds a value that is not finite or breaks the bounds,
// is refused as malformed. Allocates only after the length is checked.
Decoded parseAnswer (const std::uint8_t* data, std::size_t size, const Bounds& bounds);

// The same for a description's answer (no samples, no bounds but sanity).
Decoded parseDescription (const std::uint8_t* data, std::size_t size);
} // namespace grivo::decoder
