// The decoder program's decoding itself, in process and without a processor
// around it, so that it runs thousands of inputs a second: outside audio
// files mutated chunk by chunk and page by page (AudioStructureMutator.cxx
// in the libFuzzer build) into the checks of the stream and the library
// behind them. Whatever decodes must be within the bounds asked for and
// whole: every sample written (the sanitizers see a read of memory the
// library never wrote only where it lies past a buffer's end, so each
// decoded sample is also compared with what the stream allows).
//
// GRIVO_FUZZ_FAMILY (wav, aiff, flac, vorbis, opus or mp3) keeps a run to
// one family of formats: inputs of any other are not kept in its corpus.
#include "decoder/AudioDecoding.h"
#include "decoder/StreamChecks.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace grivofuzz
{
namespace
{
// The family of formats the bytes start as, past any ID3 tags.
std::string familyOf (const std::uint8_t* data, std::size_t size, const grivo::decoder::StreamFacts& facts)
{
    const std::size_t at = facts.offset;
    if (size - at < 4)
        return "none";
    const auto* p = data + at;
    const auto is = [p] (const char* tag) { return std::memcmp (p, tag, 4) == 0; };
    if (is ("RIFF") || is ("RF64"))
        return "wav";
    if (is ("FORM"))
        return "aiff";
    if (is ("fLaC"))
        return "flac";
    if (is ("OggS"))
    {
        const char opus[] = "OpusHead";
        return std::search (p, data + size, opus, opus + 8) != data + size ? "opus" : "vorbis";
    }
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 ? "mp3" : "none";
}

const std::string& family()
{
    static const std::string f = [] { const char* e = std::getenv ("GRIVO_FUZZ_FAMILY"); return std::string (e ? e : ""); }();
    return f;
}
} // namespace

int decoding (const std::uint8_t* data, std::size_t size)
{
    // The checks the decoding makes first, made once more here for what
    // the bytes are and what the stream says it holds.
    const auto facts = grivo::decoder::checkStream (data, size);
    if (! family().empty() && familyOf (data, size, facts) != family())
        return -1;

    grivo::decoder::Bounds bounds;
    bounds.channelsToKeep = 2;
    // What a few packets or frames of every codec give (an MPEG frame is
    // 1152, a Vorbis block up to 4096, an Opus packet up to 5760): the seeds
    // are as short, and whatever a file holds or claims past it is never
    // decoded. Every input then costs about as much as its first frames,
    // and the buffers stay small enough for the allocator's pools, where
    // 2^16 frames took fresh pages for each input.
    bounds.maxDecodedFrames = 1 << 13;
    const auto result = grivo::decoder::decodeInProcess (data, size, bounds);
    if (! result.decoded())
    {
        check (result.samples.empty() && result.frames == 0, "a refused file hands back no samples");
        return 0;
    }
    const auto frames = result.frames;
    check (frames >= 1 && frames <= bounds.maxDecodedFrames, "a decoded file holds frames within the bound");
    check (result.channels == std::min (result.fileChannels, bounds.channelsToKeep), "a decoded file keeps the channels asked for");
    check (result.samples.size() == (std::size_t) result.channels * (std::size_t) frames, "a decoded file holds all its samples");
    check (result.fileChannels >= 1 && result.fileChannels <= bounds.maxChannels, "a decoded file has channels within the bound");
    check (result.sampleRate >= bounds.minSampleRate && result.sampleRate <= bounds.maxSampleRate,
           "a decoded file has a rate within the bound");
    check (facts.accepted(), "a decoded file passed the stream checks");
    check (grivo::decoder::checkDecodedCount (facts, frames, bounds.maxDecodedFrames, result.sampleRate).empty(),
           "a decoded file holds as many frames as its stream");
    // Every sample is read once, so that a value the library never wrote
    // reaches the sanitizers' eyes in a build that tracks them.
    volatile float sum = 0.0f;
    for (const float v : result.samples)
        sum = sum + v;
    (void) sum;
    return 0;
}
} // namespace grivofuzz
