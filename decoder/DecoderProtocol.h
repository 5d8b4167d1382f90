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
    // The CPU time the host gives the decode (0: no bound named). A serving
    // program holds itself to a little more, so that a decode that runs on
    // costs no more than that, whether the host is there to end it or not.
    double cpuSeconds = 0.0;
};

// The request's fixed part (everything before the file's bytes).
constexpr std::size_t requestHeaderSize = 4 + 4 + 4 + 4 + 4 + 8 + 8 + 8 + 8 + 8 + 8 + 8;

// The version of the requests this build writes and reads, and of its
// answers. A request of any other version is not read (a program of the
// previous version ends with status 2 on this one's header, before it reads
// the file).
constexpr std::uint32_t requestVersion = 3;
constexpr std::uint32_t answerVersion = 2;

// What the program says first, before it reads anything: the versions it
// speaks. A program that ends without it never ran as a decoder (a library
// it needs is missing, or it is no decoder), which says nothing of a file.
struct Hello
{
    std::uint32_t requestVersion = 0;
    std::uint32_t answerVersion = 0;
};

constexpr std::size_t helloSize = 4 + 4 + 4;

std::vector<std::uint8_t> encodeHello();

// The hello's bytes, as they came; false when they are no hello (of any
// version).
bool parseHello (const std::uint8_t* data, std::size_t size, Hello& hello);

// The mark a program writes once it holds the whole request (or refuses it
// on the size its header gives): what it says after the mark is about the
// file. What it says or does before it (ending, or refusing the request
// itself) is about the program, never the file.
constexpr std::size_t takenSize = 4;

std::vector<std::uint8_t> encodeTaken();

// The refusal a program answers a request it cannot read with (another
// version's, or unsound), before the taken mark.
Decoded requestRefused (const std::uint8_t* header, std::size_t size);

// The CPU time a serving program gives itself for a request the host gave
// `cpuSeconds`: a little more, so that the host's own bound ends it first.
inline double ownCpuSeconds (double cpuSeconds) { return cpuSeconds * 1.25 + 0.25; }

// The exit status of a serving program that ended itself for running past
// its own CPU time.
constexpr int exitedForTime = 4;
// The answer's fixed part, and the longest refusal text it may carry.
// The refusal's kind (RefusalKind) ends the fixed part.
constexpr std::size_t answerHeaderSize = 4 + 4 + 4 + 8 + 4 + 8 + 4 + 8 + 4 + 4;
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
// `sound`, where given, tells a well-formed answer (samples, or a refusal
// the decoder wrote) from one refused as malformed.
Decoded parseAnswer (const std::uint8_t* data, std::size_t size, const Bounds& bounds, bool* sound = nullptr);

// The same for a description's answer (no samples, no bounds but sanity).
Decoded parseDescription (const std::uint8_t* data, std::size_t size, bool* sound = nullptr);

// The address space a decode may take: the file and its answer with room
// for the library's own buffers, whatever the bounds. Far below what a
// hostile header could make it ask for.
std::uint64_t memoryLimit (std::size_t fileBytes, std::uint64_t answerBytes);

// A serving decoder program takes one request after another on one
// connection and puts a fixed record before each answer: a magic and the
// answer's length, so that the host knows where the answer ends and the
// connection can carry the next one. Before the record comes the taken mark,
// unless the program refuses the request itself.
struct Reply
{
    std::uint64_t length = 0;
};

constexpr std::size_t replyHeaderSize = 4 + 8;

std::vector<std::uint8_t> encodeReply (const Reply& reply);

// The host's reading of one reply on a kept connection, as the bytes come:
// the taken mark where there is one (taken()), then the record, checked before anything is kept (its magic, and a
// length never more than `answerBound`), then the answer's bytes, kept as
// they arrive. A server whose record is unsound is broken and is not asked
// again.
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
    // The program said it holds the request: what follows is the file's.
    bool taken() const noexcept { return marked; }

    // The decode's result: a complete reply's answer read with the bounds
    // (parseAnswer, parseDescription), or a refusal of why the reply broke
    // or stopped short. `sound`, where given, is true only for a complete
    // reply holding a well-formed answer.
    Decoded result (Mode mode, const Bounds& bounds, bool* sound = nullptr) const;

private:
    std::uint64_t bound;
    std::uint8_t header[replyHeaderSize] {};
    std::size_t headerBytes = 0;
    bool marked = false, opened = false;
    Reply reply;
    std::vector<std::uint8_t> answer;
    bool done = false;
    std::string failure;
};
} // namespace grivo::decoder
