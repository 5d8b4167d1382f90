#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The decoding of outside audio files, free of the framework: the decoder
// program runs it on the bytes a host hands it, and the fuzz targets run it
// in process.
namespace grivo::decoder
{
// What a caller takes of an outside audio file. A file outside these bounds
// is refused on what its header says, before any sample is read or any
// buffer of its size is allocated.
struct Bounds
{
    // A file of more channels is refused; the first channelsToKeep are
    // decoded (fewer when the file has fewer).
    int maxChannels = 2;
    int channelsToKeep = 1;
    double minSampleRate = 8000.0, maxSampleRate = 768000.0;
    // A file whose header claims more frames than this is refused.
    std::int64_t maxFrames = 16777216;
    // At most this much is decoded from the start, whatever the file holds
    // or claims: the lesser of the two counts, the seconds taken at the
    // file's own rate.
    std::int64_t maxDecodedFrames = std::int64_t (1) << 21;
    double maxDecodedSeconds = 1.0e9;
};

// The frames a decode of these bounds hands back at most, for a file of
// this rate and (when it says, else -1) length: at most the int range, what
// one channel of a buffer holds.
inline std::int64_t framesToDecode (const Bounds& bounds, double sampleRate, std::int64_t fileFrames)
{
    double frames = std::min ({ (double) bounds.maxDecodedFrames, std::ceil (bounds.maxDecodedSeconds * sampleRate),
                                (double) std::numeric_limits<int>::max() });
    if (fileFrames > 0)
        frames = std::min (frames, (double) fileFrames);
    return frames > 0.0 ? (std::int64_t) frames : 0; // a NaN gives nothing
}

// What a refusal says, in words the window can translate: the refusal's own
// text (a library's message, a path) is its detail. The first group speaks
// of the file; the second of the circumstances (Decoded::transient), which
// keep what the caller holds of the file for a later try.
enum class RefusalKind : std::uint8_t
{
    none,
    // The file's own.
    notAudio,      // no file of a format GRIVO reads
    empty,         // no bytes, or no samples
    damaged,       // damaged or cut short, or a library error
    outOfBounds,   // channels, rate or length past the bounds
    tooLarge,      // more bytes than a decode is given
    tooSlow,       // the decode ran past its CPU time
    tooMuchMemory, // the decode ran past its own memory bound
    decoderFailed, // the decoder ended (crashed, was killed) while it decoded this file
    malformedAnswer, // the decoder answered this file with no sound answer
    // The circumstances'.
    decoderMissing,      // no decoder program where it should be, or not one that can be started
    decoderNotRunning,   // the program starts but does not run (a library it needs is missing)
    decoderOtherVersion, // the program speaks another version of the request
    decoderEnded,        // the program ended before it read the request or answered
    decoderStalled,      // the program stopped answering (the wall-clock cap)
    hostMemory,          // the host's own memory ran out
    hostResources        // no process, pipe or descriptor could be had
};

struct Decoded
{
    // The kept channels one after another, `frames` samples each; empty when
    // refused or only described.
    std::vector<float> samples;
    int channels = 0;
    std::int64_t frames = 0;
    double sampleRate = 0.0;
    // As the file's header says: 0 channels when no header was recognised,
    // -1 frames when the file does not say how many it holds.
    int fileChannels = 0;
    std::int64_t fileFrames = -1;
    // Why the file was refused, in English; empty when it was decoded.
    std::string refusal;
    // A refusal that says nothing about the file: the decoder program missing
    // or not startable, no process, pipe, descriptor or memory in the host,
    // the wall-clock cap. A caller keeps what it holds of the file and tries
    // again later; a refusal of the file's own leaves this false.
    bool transient = false;
    // What the refusal says, for the window's words (none when decoded).
    RefusalKind kind = RefusalKind::none;

    bool decoded() const noexcept { return refusal.empty(); }
    const float* channel (int index) const noexcept { return samples.data() + (std::size_t) index * (std::size_t) frames; }
};

// The refusal of a decode that ran out of memory: of the decode's own bound
// (the file's), or of the host's memory (`transient`). Made once the failed
// decode's buffers are given back, so that the text's few bytes are there.
inline Decoded outOfMemory (bool transient)
{
    Decoded result;
    result.refusal = "there is not enough memory to decode it";
    result.transient = transient;
    result.kind = transient ? RefusalKind::hostMemory : RefusalKind::tooMuchMemory;
    return result;
}

// Decodes the bytes of an audio file from outside, read in place. Every
// format the system accepts is read here and nowhere else: WAV (PCM of 8 to
// 32 bits, float of 32 or 64), AIFF (the same), FLAC, Ogg Vorbis, Ogg Opus and
// MPEG audio (MP3). Any other format, a decoder error, a file outside the
// bounds or a lack of memory gives a refusal, never an exception.
Decoded decodeInProcess (const void* data, std::size_t size, const Bounds& bounds);

// Only what the header says (fileChannels, fileFrames, sampleRate), with a
// refusal when the bytes are no file of an accepted format; no sample is
// decoded and the bounds are not applied.
Decoded describeInProcess (const void* data, std::size_t size);
} // namespace grivo::decoder
