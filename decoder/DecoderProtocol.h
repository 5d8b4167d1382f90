#pragma once

#include "decoder/AudioDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// The address space a decode may take: the file and its answer with room
// for the library's own buffers, whatever the bounds. Far below what a
// hostile header could make it ask for.
std::uint64_t memoryLimit (std::size_t fileBytes, std::uint64_t answerBytes);

// A serving decoder program takes one request after another on one
// connection and decodes each in a child of its own; before each answer it
// says what became of that child, in a fixed record. Only an `answer`
// record is followed by bytes (today's answer, `length` of them).
enum class Outcome : std::uint32_t
{
    answer = 1,
    signal = 2,    // the child stopped on signal `value`
    exitStatus = 3, // the child ended with status `value` (not 0)
    tookTooLong = 4,
    answeredTooMuch = 5,
    outlivedAnswer = 6, // it closed its output and went on
    unheard = 7,        // its output broke
    notStarted = 8      // the server could not fork (errno `value`)
};

struct Reply
{
    Outcome outcome = Outcome::answer;
    std::uint32_t value = 0;
    std::uint64_t length = 0;
};

constexpr std::size_t replyHeaderSize = 4 + 4 + 4 + 8;

std::vector<std::uint8_t> encodeReply (const Reply& reply);

// The host's reading of one reply on a kept connection, as the bytes come:
// the record first, checked before anything is kept (a known outcome, a
// value that fits it, a length of 0 but for an answer and never more than
// `answerBound`), then the answer's bytes, kept as they arrive. A server
// whose record is unsound is broken and is not asked again.
class ReplyReader
{
public:
    explicit ReplyReader (std::uint64_t answerBound) : bound (answerBound) {}

    // How many bytes the reply still holds (0 once it is complete or broken):
    // the most the caller should read before it takes them.
    std::size_t wanted() const noexcept;
    // Takes bytes as they arrive; bytes past the reply's end break it.
    void take (const std::uint8_t* data, std::size_t size);

    bool complete() const noexcept { return done && failure.empty(); }
    bool broken() const noexcept { return ! failure.empty(); }
    // Why the reply broke, as the refusal of the decode.
    const std::string& brokenBecause() const noexcept { return failure; }

    // The decode's result from a complete reply: its answer read with the
    // bounds (parseAnswer, parseDescription), or the refusal its outcome
    // names; a refusal of why it broke otherwise.
    Decoded result (Mode mode, const Bounds& bounds) const;

private:
    std::uint64_t bound;
    std::uint8_t header[replyHeaderSize] {};
    std::size_t headerBytes = 0;
    Reply reply;
    std::vector<std::uint8_t> answer;
    bool done = false;
    std::string failure;
};

// The refusal of a reply whose outcome is not an answer.
std::string refusalOf (const Reply& reply);
} // namespace grivo::decoder
