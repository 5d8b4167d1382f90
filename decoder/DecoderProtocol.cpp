/*
 * Turns the messages between host and decoder program into bytes and back, and checks on arrival
 * what the receiver relies on. A request header goes out and is parsed in the same field order;
 * the program's hello, taken mark and reply record come back. ReplyReader gathers the reply piece
 * by piece, then hands the gathered answer to one of two parsers by mode. Both parsers begin with
 * the same header reading and report soundness through one flag. Writer and Reader calls must stay
 * in step field by field, since nothing in the bytes names a field.
 */
#include "decoder/DecoderProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// The samples travel as the processor holds them: the programs are built for
// little-endian processors only, which every target of the system is.
static_assert (std::numeric_limits<float>::is_iec559 && sizeof (float) == 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "the decoder's messages assume a little-endian processor"
#endif

namespace grivo::decoder
{
namespace
{
// Spelled as single characters so that each array has exactly four elements and no closing zero;
// the overloads taking a magic accept only that size.
constexpr char requestMagic[4] = { 'G', 'R', 'D', 'Q' };
constexpr char answerMagic[4] = { 'G', 'R', 'D', 'A' };
constexpr char replyMagic[4] = { 'G', 'R', 'D', 'R' };
constexpr char helloMagic[4] = { 'G', 'R', 'D', 'H' };
constexpr char takenMagic[4] = { 'G', 'R', 'D', 'T' };
// Requests carry the host's CPU time since their second version; the third
// comes after the program's hello, and the answers of the second carry the
// refusal's kind.

// Appends and reads fixed-size values in the byte order of the messages.
struct Writer
{
    std::vector<std::uint8_t>& out;

    // The argument's type alone decides how many bytes go out, which is why callers cast to
    // fixed-width types before putting a value.
    template <typename T>
    void put (T value)
    {
        std::uint8_t bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));
        out.insert (out.end(), bytes, bytes + sizeof (T));
    }
    // Without this overload a magic would decay to a pointer, and the template would write the
    // pointer's own bytes.
    void put (const char (&magic)[4])
    {
        for (char c : magic)
            out.push_back ((std::uint8_t) c);
    }
};

// A cursor over bytes it does not own. A read past the end yields zero rather than failing, so
// callers check the size first or judge the values afterwards.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    template <typename T>
    T get() noexcept
    {
        T value {};
        // The first test keeps size - at from wrapping once the cursor has passed the end.
        if (at <= size && size - at >= sizeof (T))
            std::memcpy (&value, data + at, sizeof (T));
        // Moves on even after a short read, so later reads fall short too instead of picking up
        // bytes of another field. With 6 bytes and the cursor at 4, a four-byte read gives 0 and
        // leaves it at 8.
        at += sizeof (T);
        return value;
    }
    bool magicIs (const char (&magic)[4]) noexcept
    {
        const bool same = at <= size && size - at >= 4 && std::memcmp (data + at, magic, 4) == 0;
        at += 4;
        return same;
    }
};

// Tested on the raw number, before it is cast to Mode, so that no value outside the two modes gets
// into a request.
bool isMode (std::uint32_t mode) noexcept
{
    return mode == (std::uint32_t) Mode::decode || mode == (std::uint32_t) Mode::describe;
}

// Passes plain ASCII from space to tilde: a tab, a line break or any byte of a UTF-8 sequence
// fails, and empty text passes.
bool isPrintable (const std::uint8_t* text, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E)
            return false;
    return true;
}

// Starts from a fresh result, so nothing already read from an unsound answer reaches the caller.
// The flag is the caller's own where one was given.
Decoded malformed (bool& wellFormed, const char* why)
{
    wellFormed = false;
    Decoded result;
    result.refusal = std::string ("the decoder's answer was malformed (") + why + ")";
    result.kind = RefusalKind::malformedAnswer;
    return result;
}

// The numbers as they came, unchecked until readHeader and the parsers have judged them. The kind
// stays a plain integer until isKind has passed it.
struct AnswerHeader
{
    std::uint32_t mode = 0;
    double sampleRate = 0.0;
    std::int32_t fileChannels = 0;
    std::int64_t fileFrames = -1;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::uint32_t refusalLength = 0;
    std::uint32_t kind = 0;
};

// Holds only while hostResources has the highest value of its enum; a kind numbered after it would
// be refused here.
bool isKind (std::uint32_t kind) noexcept { return kind <= (std::uint32_t) RefusalKind::hostResources; }

// The fixed part and the refusal text, common to both answers; a non-empty
// `why` when they are unsound.
const char* readHeader (Reader& in, AnswerHeader& header, Mode expected, Decoded& result)
{
    // Once this passes, the fixed reads below find their bytes present, and the subtraction
    // further down cannot wrap.
    if (in.size < answerHeaderSize)
        return "shorter than its header";
    if (! in.magicIs (answerMagic) || in.get<std::uint32_t>() != answerVersion)
        return "not an answer of this version";
    header.mode = in.get<std::uint32_t>();
    header.sampleRate = in.get<double>();
    header.fileChannels = in.get<std::int32_t>();
    header.fileFrames = in.get<std::int64_t>();
    header.channels = in.get<std::int32_t>();
    header.frames = in.get<std::int64_t>();
    header.refusalLength = in.get<std::uint32_t>();
    header.kind = in.get<std::uint32_t>();
    if (header.mode != (std::uint32_t) expected)
        return "an answer to another request";
    if (header.refusalLength > maxRefusalBytes)
        return "its refusal is too long";
    // The fixed fields take 52 bytes, so an answer of 60 bytes that claims a refusal of 10 has
    // only 8 left and is turned away before the text is touched.
    if (in.size - in.at < header.refusalLength)
        return "shorter than its refusal";
    if (! isPrintable (in.data + in.at, header.refusalLength))
        return "its refusal is not plain text";
    // Kind and text must agree: a kind without text is as unsound as text with kind 0. Later code
    // may therefore tell a refusal by its text alone.
    if (! isKind (header.kind) || (header.kind != 0) != (header.refusalLength != 0))
        return "a refusal's kind that is none of ours";
    result.refusal.assign (reinterpret_cast<const char*> (in.data + in.at), header.refusalLength);
    result.kind = (RefusalKind) header.kind;
    // Leaves the cursor on the first byte after the text, where the samples start or the answer
    // has to end.
    in.at += header.refusalLength;
    return nullptr;
}

// The opening both readings of an answer share: `sound` (or a flag of its
// own when the caller wants none) set to true, and the fixed part with the
// refusal text read; `why` says what is unsound of them.
struct Reading
{
    // Declared ahead of the reference that may bind to it. A copied Reading would still refer to
    // the first one's flag, so it is used in place.
    bool ignored = true;
    bool& wellFormed;
    Reader in;
    AnswerHeader header;
    Decoded result;
    const char* why = nullptr;

    Reading (const std::uint8_t* data, std::size_t size, Mode mode, bool* sound)
        : wellFormed (sound != nullptr ? *sound : ignored), in { data, size }
    {
        // Sound until malformed says otherwise; a well-formed refusal therefore leaves the flag
        // true.
        wellFormed = true;
        why = readHeader (in, header, mode, result);
    }
};
} // namespace

// Writes the file's size but not its bytes, which have to follow the header. Any change of order
// or width here needs the same change in parseRequestHeader.
std::vector<std::uint8_t> encodeRequestHeader (const Request& request)
{
    std::vector<std::uint8_t> out;
    out.reserve (requestHeaderSize);
    Writer w { out };
    w.put (requestMagic);
    w.put (requestVersion);
    w.put ((std::uint32_t) request.mode);
    w.put ((std::int32_t) request.bounds.maxChannels);
    w.put ((std::int32_t) request.bounds.channelsToKeep);
    w.put (request.bounds.minSampleRate);
    w.put (request.bounds.maxSampleRate);
    w.put ((std::int64_t) request.bounds.maxFrames);
    w.put ((std::int64_t) request.bounds.maxDecodedFrames);
    w.put (request.bounds.maxDecodedSeconds);
    w.put ((std::uint64_t) request.size);
    w.put (request.cpuSeconds);
    return out;
}

// Judges the magic, version, mode and CPU time; the bounds and the file's size are handed on as
// read. On false the request may already be partly filled. Bytes past the header are ignored.
bool parseRequestHeader (const std::uint8_t* data, std::size_t size, Request& request, std::uint64_t& fileBytes)
{
    if (size < requestHeaderSize)
        return false;
    Reader in { data, size };
    if (! in.magicIs (requestMagic) || in.get<std::uint32_t>() != requestVersion)
        return false;
    const auto mode = in.get<std::uint32_t>();
    if (! isMode (mode))
        return false;
    request.mode = (Mode) mode;
    request.bounds.maxChannels = in.get<std::int32_t>();
    request.bounds.channelsToKeep = in.get<std::int32_t>();
    request.bounds.minSampleRate = in.get<double>();
    request.bounds.maxSampleRate = in.get<double>();
    request.bounds.maxFrames = in.get<std::int64_t>();
    request.bounds.maxDecodedFrames = in.get<std::int64_t>();
    request.bounds.maxDecodedSeconds = in.get<double>();
    fileBytes = in.get<std::uint64_t>();
    request.cpuSeconds = in.get<double>();
    // Infinity would pass the comparison alone, hence the finite test. Zero is accepted.
    return std::isfinite (request.cpuSeconds) && request.cpuSeconds >= 0.0;
}

std::vector<std::uint8_t> encodeAnswer (Mode mode, const Decoded& decoded)
{
    // Cut and cleaned to meet the reader's own checks, or the host would call the whole answer
    // malformed. Each foreign byte becomes a question mark, so a two-byte character turns into
    // two.
    std::string refusal = decoded.refusal.substr (0, maxRefusalBytes);
    for (auto& c : refusal)
        if ((unsigned char) c < 0x20 || (unsigned char) c > 0x7E)
            c = '?';
    // A description or a refusal goes out with zero channels, zero frames and no samples, as both
    // parsers demand.
    const bool withSamples = mode == Mode::decode && refusal.empty();
    // Counted from the vector, while the header carries channels and frames. The host wants the
    // two to agree exactly: 2 channels of 1000 frames need 2000 floats, or 8000 bytes.
    const std::size_t sampleCount = withSamples ? decoded.samples.size() : 0;

    std::vector<std::uint8_t> out;
    out.reserve (answerHeaderSize + refusal.size() + sampleCount * sizeof (float));
    Writer w { out };
    w.put (answerMagic);
    w.put (answerVersion);
    w.put ((std::uint32_t) mode);
    w.put (decoded.sampleRate);
    w.put ((std::int32_t) decoded.fileChannels);
    w.put ((std::int64_t) decoded.fileFrames);
    w.put ((std::int32_t) (withSamples ? decoded.channels : 0));
    w.put ((std::int64_t) (withSamples ? decoded.frames : 0));
    w.put ((std::uint32_t) refusal.size());
    // A refusal always says its kind: one the decoding left unnamed is a
    // library's error.
    const auto kind = refusal.empty() ? RefusalKind::none : decoded.kind == RefusalKind::none ? RefusalKind::damaged : decoded.kind;
    w.put ((std::uint32_t) kind);
    out.insert (out.end(), refusal.begin(), refusal.end());
    const auto* samples = reinterpret_cast<const std::uint8_t*> (decoded.samples.data());
    out.insert (out.end(), samples, samples + sampleCount * sizeof (float));
    return out;
}

// An upper bound, not the expected size: it allows for the longest refusal as well as the samples,
// though one answer never has both.
std::uint64_t maxAnswerSize (Mode mode, const Bounds& bounds)
{
    std::uint64_t most = answerHeaderSize + maxRefusalBytes;
    if (mode == Mode::decode)
    {
        // The inner max keeps the upper limit from falling below 1, which clamp requires. Keeping
        // 2 of at most 8 channels at 480000 frames allows 3840000 bytes of samples.
        const auto channels = (std::uint64_t) std::clamp (bounds.channelsToKeep, 1, std::max (1, bounds.maxChannels));
        // The frames at the highest rate the bounds let through.
        const auto frames = (std::uint64_t) framesToDecode (bounds, bounds.maxSampleRate, -1);
        most += channels * frames * sizeof (float);
    }
    return most;
}

// Checks run from the header inward, each relying on those before it, and no sample memory is
// taken until the length is known to match.
Decoded parseAnswer (const std::uint8_t* data, std::size_t size, const Bounds& bounds, bool* sound)
{
    Reading r (data, size, Mode::decode, sound);
    if (r.why != nullptr)
        return malformed (r.wellFormed, r.why);
    const auto& header = r.header;
    if (! r.result.refusal.empty())
    {
        // A refusal must end with its text; even one trailing byte makes it malformed.
        if (header.channels != 0 || header.frames != 0 || r.in.at != size)
            return malformed (r.wellFormed, "a refusal with samples");
        // The result is a member of a local, which a plain return would copy.
        return std::move (r.result);
    }
    // What the header says, against the bounds the decode was asked for.
    const double rate = header.sampleRate;
    if (! (std::isfinite (rate) && rate >= bounds.minSampleRate && rate <= bounds.maxSampleRate))
        return malformed (r.wellFormed, "a sample rate outside the bounds");
    if (header.fileChannels < 1 || header.fileChannels > bounds.maxChannels)
        return malformed (r.wellFormed, "a channel count outside the bounds");
    // Needs the file's count to be at least 1, as just checked. When 2 channels are asked for, a
    // mono file must answer with 1 and a six-channel file with 2.
    if (header.channels != std::clamp (bounds.channelsToKeep, 1, (int) header.fileChannels))
        return malformed (r.wellFormed, "another count of channels than was asked for");
    // -1 is the one value let through that is not a length; framesToDecode receives it as it is.
    if (header.fileFrames != -1 && (header.fileFrames < 1 || header.fileFrames > bounds.maxFrames))
        return malformed (r.wellFormed, "a length outside the bounds");
    if (header.frames < 1 || header.frames > framesToDecode (bounds, rate, header.fileFrames))
        return malformed (r.wellFormed, "more or fewer frames than the bounds allow");

    // Both counts are bounded now (frames by the int range): the product fits.
    const std::uint64_t count = (std::uint64_t) header.channels * (std::uint64_t) header.frames;
    const std::uint64_t left = size - r.in.at;
    // Must come before the resize: a header claiming many frames then costs the host no memory
    // unless the samples really arrived.
    if (left < count * sizeof (float))
        return malformed (r.wellFormed, "shorter than its samples");
    if (left > count * sizeof (float))
        return malformed (r.wellFormed, "longer than its samples");

    auto& result = r.result;
    result.samples.resize ((std::size_t) count);
    // Copied rather than read in place, since the refusal text before the samples can leave them
    // unaligned for float.
    std::memcpy (result.samples.data(), data + r.in.at, (std::size_t) count * sizeof (float));
    for (const float sample : result.samples)
        if (! std::isfinite (sample))
            return malformed (r.wellFormed, "a sample that is not finite");
    // Filled only after every check; until here the result holds nothing but the empty refusal and
    // its kind.
    result.channels = header.channels;
    result.frames = header.frames;
    result.sampleRate = rate;
    result.fileChannels = header.fileChannels;
    result.fileFrames = header.fileFrames;
    return std::move (result);
}

// Unlike parseAnswer it does not return early on a refusal, so a refused file can still come back
// with the rate, channels and length its header gave.
Decoded parseDescription (const std::uint8_t* data, std::size_t size, bool* sound)
{
    Reading r (data, size, Mode::describe, sound);
    if (r.why != nullptr)
        return malformed (r.wellFormed, r.why);
    const auto& header = r.header;
    if (header.channels != 0 || header.frames != 0 || r.in.at != size)
        return malformed (r.wellFormed, "a description with samples");
    // Zero passes here, as do zero channels and zero frames below: a description has no bounds to
    // meet, only plausible numbers.
    if (! (std::isfinite (header.sampleRate) && header.sampleRate >= 0.0 && header.sampleRate < 1.0e9))
        return malformed (r.wellFormed, "a sample rate that is no rate");
    if (header.fileChannels < 0 || header.fileChannels > 65535 || header.fileFrames < -1)
        return malformed (r.wellFormed, "a channel count or length that is no count");
    r.result.sampleRate = header.sampleRate;
    r.result.fileChannels = header.fileChannels;
    r.result.fileFrames = header.fileFrames;
    return std::move (r.result);
}
// The cap of 8 GiB applies to the answer's share alone. A 10 MiB file with a 100 MiB answer gets
// 1024 + 20 + 300 = 1344 MiB.
std::uint64_t memoryLimit (std::size_t fileBytes, std::uint64_t answerBytes)
{
    constexpr std::uint64_t base = std::uint64_t (1) << 30;
    constexpr std::uint64_t most = std::uint64_t (8) << 30;
    return base + 2 * (std::uint64_t) fileBytes + std::min<std::uint64_t> (3 * answerBytes, most);
}

std::vector<std::uint8_t> encodeHello()
{
    std::vector<std::uint8_t> out;
    Writer w { out };
    w.put (helloMagic);
    w.put (requestVersion);
    w.put (answerVersion);
    return out;
}

// Only recognises the hello; whether its versions suit is left to the caller. The size must match
// exactly, and on false the output is untouched.
bool parseHello (const std::uint8_t* data, std::size_t size, Hello& hello)
{
    Reader in { data, size };
    if (size != helloSize || ! in.magicIs (helloMagic))
        return false;
    hello.requestVersion = in.get<std::uint32_t>();
    hello.answerVersion = in.get<std::uint32_t>();
    return true;
}

// Pointers do not convert to bytes, so the braces pick the constructor that copies a range.
std::vector<std::uint8_t> encodeTaken() { return { takenMagic, takenMagic + 4 }; }

// Marked transient because a request refused at its header was never taken, so the refusal says
// nothing of the file.
Decoded requestRefused (const std::uint8_t* header, std::size_t size)
{
    Reader in { header, size };
    Decoded refused;
    refused.transient = true;
    refused.kind = RefusalKind::decoderOtherVersion;
    // Eight bytes cover the magic and the version, which the message rebuilds lowest byte first:
    // 2, 0, 0, 0 reads as version 2.
    if (size >= 8 && in.magicIs (requestMagic) && in.get<std::uint32_t>() != requestVersion)
        refused.refusal = "the audio decoder takes requests of version " + std::to_string (requestVersion) + ", not "
                        + std::to_string (header[4] | header[5] << 8 | header[6] << 16 | (std::uint32_t) header[7] << 24);
    else
        refused.refusal = "the audio decoder could not read the request";
    return refused;
}

// Only the record's header; the answer's bytes, as many as the length says, have to follow.
std::vector<std::uint8_t> encodeReply (const Reply& reply)
{
    std::vector<std::uint8_t> out;
    out.reserve (replyHeaderSize);
    Writer w { out };
    w.put (replyMagic);
    w.put (reply.length);
    return out;
}

// The most that may come next, not the least: take accepts fewer. It is zero once the reply has
// ended or failed.
std::size_t ReplyReader::wanted() const noexcept
{
    if (done || ! failure.empty())
        return 0;
    if (headerBytes < replyHeaderSize)
        return replyHeaderSize - headerBytes;
    // Cannot wrap, since take never adds more than this amount.
    return (std::size_t) (reply.length - answer.size());
}

// Pieces may be split anywhere, even inside the mark or the header. The state lives in the
// members, so the loop resumes where the last piece ended.
void ReplyReader::take (const std::uint8_t* data, std::size_t size)
{
    while (size > 0)
    {
        const auto want = wanted();
        if (want == 0)
        {
            // An earlier failure keeps its own reason; only a reply that had ended properly is
            // blamed for running on.
            if (failure.empty())
                failure = "the audio decoder's reply ran on past its end";
            return;
        }
        auto n = std::min (want, size);
        if (headerBytes < replyHeaderSize)
        {
            // The first four bytes are the taken mark or the record's magic.
            const bool opening = ! marked && ! opened;
            // Stops at the fourth byte, so that a mark and the record behind it in one piece are
            // told apart.
            if (opening)
                n = std::min (n, takenSize - headerBytes);
            std::memcpy (header + headerBytes, data, n);
            headerBytes += n;
            data += n;
            size -= n;
            if (opening && headerBytes == takenSize)
            {
                // Set before the comparison, so the four bytes are tried as a mark only once. If
                // they are none, they stay as the start of the record's header; a second mark
                // would fail as a wrong magic.
                opened = true;
                if (std::memcmp (header, takenMagic, takenSize) == 0)
                {
                    marked = true;
                    // The record's header now fills the same buffer from its start.
                    headerBytes = 0;
                    continue;
                }
            }
            if (headerBytes == replyHeaderSize)
            {
                Reader in { header, replyHeaderSize };
                const bool magic = in.magicIs (replyMagic);
                reply.length = in.get<std::uint64_t>();
                if (! magic)
                    failure = "the audio decoder's reply was malformed (not a reply)";
                else if (reply.length > bound)
                    failure = "the audio decoder answered more than the bounds allow";
                else
                {
                    // The length is bounded: one allocation, not one per piece.
                    answer.reserve ((std::size_t) reply.length);
                    // An empty answer has no further bytes to set this later.
                    done = reply.length == 0;
                }
                if (! failure.empty())
                    return;
            }
        }
        else
        {
            answer.insert (answer.end(), data, data + n);
            done = answer.size() == reply.length;
            data += n;
            size -= n;
        }
    }
}

// A complete reply is only framed correctly; its content is judged here, by the parser for the
// mode that was asked.
Decoded ReplyReader::result (Mode mode, const Bounds& bounds, bool* sound) const
{
    // Cleared first, so a broken or unfinished reply leaves it false; the parsers set it anew.
    if (sound != nullptr)
        *sound = false;
    if (! complete())
    {
        Decoded refused;
        refused.refusal = broken() ? failure : std::string ("the audio decoder could not be heard");
        // Bytes that broke the framing count as a malformed answer, a reply that merely stopped
        // short as a failed decoder.
        refused.kind = broken() ? RefusalKind::malformedAnswer : RefusalKind::decoderFailed;
        return refused;
    }
    return mode == Mode::describe ? parseDescription (answer.data(), answer.size(), sound)
                                  : parseAnswer (answer.data(), answer.size(), bounds, sound);
}
} // namespace grivo::decoder
