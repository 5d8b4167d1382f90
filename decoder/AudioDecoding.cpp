// Outside audio files are decoded by libsndfile, which is made and fuzzed for
// untrusted files, and never by the framework's readers: those parse a file's
// metadata chunks in their constructors, before any check of ours and outside
// every catch, and hostile chunks made them hang, divide by zero, overflow the
// stack or allocate what a header claimed.
#include "decoder/AudioDecoding.h"
#include "decoder/StreamChecks.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace grivo::decoder
{
namespace
{
// The file's bytes as libsndfile's virtual file: read in place, never copied
// and never written. A position past the end reads nothing, as a file's would.
struct MemoryFile
{
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t memoryLength (void* user) { return static_cast<MemoryFile*> (user)->size; }

sf_count_t memorySeek (sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<MemoryFile*> (user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    // No position below the start, and no sum that overflows.
    if (offset < -base || (offset > 0 && offset > std::numeric_limits<sf_count_t>::max() - base))
        return -1;
    file.position = base + offset;
    return file.position;
}

sf_count_t memoryRead (void* destination, sf_count_t count, void* user)
{
    auto& file = *static_cast<MemoryFile*> (user);
    if (count <= 0 || file.position >= file.size)
        return 0;
    const sf_count_t n = std::min (count, file.size - file.position);
    std::memcpy (destination, file.data + file.position, (size_t) n);
    file.position += n;
    return n;
}

sf_count_t memoryWrite (const void*, sf_count_t, void*) { return 0; }
sf_count_t memoryTell (void* user) { return static_cast<MemoryFile*> (user)->position; }

struct CloseFile
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};
using FileHandle = std::unique_ptr<SNDFILE, CloseFile>;

// What libsndfile recognised must be one of the accepted formats, with a
// sample encoding of that format the system reads.
bool isAcceptedFormat (int format)
{
    const int container = format & SF_FORMAT_TYPEMASK, encoding = format & SF_FORMAT_SUBMASK;
    const auto isPlainSamples = [encoding]
    {
        switch (encoding)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_16: case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE:
                return true;
            default:
                return false;
        }
    };
    switch (container)
    {
        case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_RF64: case SF_FORMAT_AIFF:
            return isPlainSamples();
        case SF_FORMAT_FLAC:
            return encoding == SF_FORMAT_PCM_S8 || encoding == SF_FORMAT_PCM_16 || encoding == SF_FORMAT_PCM_24;
        case SF_FORMAT_OGG:
            return encoding == SF_FORMAT_VORBIS || encoding == SF_FORMAT_OPUS;
        case SF_FORMAT_MPEG:
            return encoding == SF_FORMAT_MPEG_LAYER_I || encoding == SF_FORMAT_MPEG_LAYER_II
                || encoding == SF_FORMAT_MPEG_LAYER_III;
        default:
            return false;
    }
}

// A count or a rate as a reader would write it: no trailing zeros.
std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

std::string decoderError (int error)
{
    return "it could not be decoded (" + std::string (sf_error_number (error)) + ")";
}

// The checks of the stream that come before libsndfile sees a byte of it
// (decoder/StreamChecks.h); empty when it may be opened. The file's start
// moves past a leading ID3 tag, which no accepted parser reads.
std::string refuseBeforeOpening (MemoryFile& file, StreamFacts& facts)
{
    facts = checkStream (file.data, (std::size_t) file.size);
    if (! facts.accepted())
        return facts.refusal;
    file.data += facts.offset;
    file.size -= (sf_count_t) facts.offset;
    return {};
}

// Opens the bytes; on success `result` holds what the header says.
FileHandle open (MemoryFile& file, Decoded& result, StreamFacts& facts)
{
    if (file.size == 0)
    {
        result.refusal = "the file is empty";
        return nullptr;
    }
    if (result.refusal = refuseBeforeOpening (file, facts); ! result.refusal.empty())
        return nullptr;
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    SF_INFO info {};
    FileHandle handle (sf_open_virtual (&io, SFM_READ, &info, &file));
    if (handle == nullptr)
    {
        const int error = sf_error (nullptr);
        result.refusal = error == SF_ERR_UNRECOGNISED_FORMAT ? std::string (notAnAudioFile) : decoderError (error);
        return nullptr;
    }
    if (! isAcceptedFormat (info.format))
    {
        result.refusal = notAnAudioFile;
        return nullptr;
    }
    result.fileChannels = std::max (0, info.channels);
    result.sampleRate = (double) info.samplerate;
    // libsndfile says SF_COUNT_MAX for a stream whose length it cannot tell.
    result.fileFrames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? (std::int64_t) info.frames : -1;
    return handle;
}

// The header against the bounds; empty when the file may be decoded.
std::string checkBounds (const Decoded& file, const Bounds& bounds)
{
    if (file.fileChannels < 1 || file.fileChannels > bounds.maxChannels)
        return "it has " + number ((double) file.fileChannels) + " channels, more than "
             + number ((double) bounds.maxChannels) + " or none";
    if (! (file.sampleRate >= bounds.minSampleRate && file.sampleRate <= bounds.maxSampleRate))
        return "its sample rate of " + number ((double) file.sampleRate) + " Hz is outside "
             + number ((double) bounds.minSampleRate) + " to " + number ((double) bounds.maxSampleRate) + " Hz";
    if (file.fileFrames == 0)
        return "it holds no samples";
    if (file.fileFrames > bounds.maxFrames)
        return "it claims " + number ((double) file.fileFrames) + " frames, more than " + number ((double) bounds.maxFrames);
    return {};
}

Decoded decode (const void* data, std::size_t size, const Bounds* bounds)
{
    Decoded result;
    if (data == nullptr && size > 0)
    {
        result.refusal = "the file is empty";
        return result;
    }
    MemoryFile file { static_cast<const unsigned char*> (data), (sf_count_t) size };
    StreamFacts facts;
    const auto handle = open (file, result, facts);
    if (handle == nullptr || bounds == nullptr)
        return result;

    if (result.refusal = checkBounds (result, *bounds); ! result.refusal.empty())
        return result;

    // Read in pieces into buffers that grow with what was decoded, so that a
    // claimed length costs nothing until its samples are there.
    const int channels = result.fileChannels;
    const int kept = std::clamp (bounds->channelsToKeep, 1, channels);
    const std::int64_t wanted = framesToDecode (*bounds, result.sampleRate, result.fileFrames);
    constexpr int pieceFrames = 4096;
    std::vector<float> piece ((size_t) pieceFrames * (size_t) channels);
    std::vector<std::vector<float>> decoded ((size_t) kept);
    for (auto& channel : decoded)
        channel.reserve ((size_t) std::min<std::int64_t> (wanted, 65536));
    std::int64_t done = 0;
    while (done < wanted)
    {
        // Frames the library counts but never writes read as silence, not
        // as what the buffer held before.
        std::fill (piece.begin(), piece.end(), 0.0f);
        const auto n = sf_readf_float (handle.get(), piece.data(), (sf_count_t) std::min<std::int64_t> (pieceFrames, wanted - done));
        if (n <= 0)
            break;
        for (int ch = 0; ch < kept; ++ch)
        {
            auto& channel = decoded[(size_t) ch];
            const size_t start = channel.size();
            channel.resize (start + (size_t) n);
            for (sf_count_t i = 0; i < n; ++i)
                channel[start + (size_t) i] = piece[(size_t) (i * channels + ch)];
        }
        done += n;
    }
    if (const int error = sf_error (handle.get()); error != SF_ERR_NO_ERROR)
    {
        result.refusal = decoderError (error);
        return result;
    }
    if (done < 1)
    {
        result.refusal = "it holds no samples";
        return result;
    }
    // What the library handed back against what the stream holds: more is
    // frames it never decoded, less (where more was asked for) a file
    // damaged or cut short, whose first part would load as if whole.
    if (facts.frames < 0 && facts.libraryCountIsStated && result.fileFrames > 0)
        facts.frames = result.fileFrames;
    if (result.refusal = checkDecodedCount (facts, done, framesToDecode (*bounds, result.sampleRate, -1), result.sampleRate);
        ! result.refusal.empty())
        return result;

    result.channels = kept;
    result.frames = done;
    result.samples.resize ((size_t) kept * (size_t) done);
    for (int ch = 0; ch < kept; ++ch)
        std::copy (decoded[(size_t) ch].begin(), decoded[(size_t) ch].end(), result.samples.begin() + (std::ptrdiff_t) ((size_t) ch * (size_t) done));
    return result;
}
} // namespace

Decoded decodeInProcess (const void* data, std::size_t size, const Bounds& bounds)
{
    try
    {
        return decode (data, size, &bounds);
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory (false); // the failed decode's buffers are given back by now
    }
}

Decoded describeInProcess (const void* data, std::size_t size)
{
    try
    {
        return decode (data, size, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory (false); // the failed decode's buffers are given back by now
    }
}
} // namespace grivo::decoder
