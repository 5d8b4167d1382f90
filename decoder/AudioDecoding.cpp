// Outside audio files are decoded by libsndfile, which is made and fuzzed for
// untrusted files (MPEG streams by the MPEG decoder it decodes them with,
// mpg123, read directly: MpegReader), and never by the framework's readers:
// those parse a file's metadata chunks in their constructors, before any
// check of ours and outside every catch, and hostile chunks made them hang,
// divide by zero, overflow the stack or allocate what a header claimed.
#include "decoder/AudioDecoding.h"
#include "decoder/StreamChecks.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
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

void refuse (Decoded& result, RefusalKind kind, std::string text)
{
    result.refusal = std::move (text);
    result.kind = kind;
}

// Opens the bytes (the stream checks passed); on success `result` holds
// what the header says.
FileHandle open (MemoryFile& file, Decoded& result)
{
    SF_VIRTUAL_IO io { memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell };
    SF_INFO info {};
    FileHandle handle (sf_open_virtual (&io, SFM_READ, &info, &file));
    if (handle == nullptr)
    {
        const int error = sf_error (nullptr);
        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            refuse (result, RefusalKind::notAudio, notAnAudioFile);
        else
            refuse (result, RefusalKind::damaged, decoderError (error));
        return nullptr;
    }
    if (! isAcceptedFormat (info.format))
    {
        refuse (result, RefusalKind::notAudio, notAnAudioFile);
        return nullptr;
    }
    result.fileChannels = std::max (0, info.channels);
    result.sampleRate = (double) info.samplerate;
    // libsndfile says SF_COUNT_MAX for a stream whose length it cannot tell.
    result.fileFrames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? (std::int64_t) info.frames : -1;
    return handle;
}

// An MPEG stream whose frames the stream checks walked, read by the MPEG
// decoder the audio-file library itself decodes with, fed the whole frames
// alone and read until it has nothing more. Through the library its length
// would be the one the library guesses from the first frame's bit rate
// where no Info frame states it, and the library reads no further: a VBR
// stream without one loaded as its first part, or was refused as cut.
// It is set up as the library sets it up: floats at the stream's own rate,
// the encoder's delay and padding trimmed as the Info frame states.
class MpegReader
{
public:
    MpegReader (const unsigned char* frames, std::size_t bytes) : data (frames), size (bytes)
    {
        static const bool initialised = mpg123_init() == MPG123_OK; // a no-op in the releases that need none
        if (! initialised || (handle = mpg123_new (nullptr, nullptr)) == nullptr)
            return;
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_RESYNC, 0.0);
        mpg123_format_none (handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates (&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_open_feed (handle) != MPG123_OK)
        {
            mpg123_delete (handle);
            handle = nullptr;
        }
    }
    ~MpegReader()
    {
        if (handle != nullptr)
            mpg123_delete (handle);
    }
    MpegReader (const MpegReader&) = delete;
    MpegReader& operator= (const MpegReader&) = delete;

    bool ready() const noexcept { return handle != nullptr; }

    // The stream's rate and channels, from its first frame; false when the
    // decoder found none (`error` says why).
    bool readFormat()
    {
        for (;;)
        {
            int encoding = 0;
            const int got = mpg123_getformat (handle, &rate, &channels, &encoding);
            if (got == MPG123_OK && channels >= 1)
            {
                // The first frame's channels for the whole stream: frames of
                // other channels are mixed or doubled to them, as the
                // library has them.
                mpg123_format_none (handle);
                mpg123_format (handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
                return true;
            }
            if (got != MPG123_NEED_MORE || ! feed())
                return fail();
        }
    }

    // Up to `frames` frames of `channels` floats into `into`: fewer only at
    // the stream's end, -1 on an error of the decoder.
    long read (float* into, long frames)
    {
        const std::size_t wanted = (std::size_t) frames * (std::size_t) channels * sizeof (float);
        std::size_t filled = 0;
        while (filled < wanted)
        {
            std::size_t done = 0;
            const int got = mpg123_read (handle, reinterpret_cast<unsigned char*> (into) + filled, wanted - filled, &done);
            filled += done;
            if (got == MPG123_NEW_FORMAT)
            {
                long newRate = 0;
                int newChannels = 0, encoding = 0;
                mpg123_getformat (handle, &newRate, &newChannels, &encoding);
                if (newRate != rate || newChannels != channels)
                {
                    error = "its MPEG frames change their rate or channels";
                    return -1;
                }
            }
            else if (got == MPG123_DONE || (got == MPG123_NEED_MORE && ! feed()))
                break;
            else if (got != MPG123_OK && got != MPG123_NEED_MORE)
                return fail() ? 0 : -1;
        }
        return (long) (filled / ((std::size_t) channels * sizeof (float)));
    }

    long rate = 0;
    int channels = 0;
    std::string error;

private:
    // The next piece of the frames, false when all were given.
    bool feed()
    {
        if (fed >= size)
            return false;
        const std::size_t piece = std::min<std::size_t> (size - fed, 65536);
        if (mpg123_feed (handle, data + fed, piece) != MPG123_OK)
            return false;
        fed += piece;
        return true;
    }

    bool fail()
    {
        error = "it could not be decoded (" + std::string (mpg123_strerror (handle)) + ")";
        return false;
    }

    const unsigned char* data;
    std::size_t size, fed = 0;
    mpg123_handle* handle = nullptr;
};

// The header against the bounds; false (with the refusal in `file`) when
// the file may not be decoded.
bool withinBounds (Decoded& file, const Bounds& bounds)
{
    if (file.fileChannels < 1 || file.fileChannels > bounds.maxChannels)
        refuse (file, RefusalKind::outOfBounds, "it has " + number ((double) file.fileChannels) + " channels, more than "
                                                    + number ((double) bounds.maxChannels) + " or none");
    else if (! (file.sampleRate >= bounds.minSampleRate && file.sampleRate <= bounds.maxSampleRate))
        refuse (file, RefusalKind::outOfBounds, "its sample rate of " + number ((double) file.sampleRate) + " Hz is outside "
                                                    + number ((double) bounds.minSampleRate) + " to "
                                                    + number ((double) bounds.maxSampleRate) + " Hz");
    else if (file.fileFrames == 0)
        refuse (file, RefusalKind::empty, "it holds no samples");
    else if (file.fileFrames > bounds.maxFrames)
        refuse (file, RefusalKind::outOfBounds, "it claims " + number ((double) file.fileFrames) + " frames, more than "
                                                    + number ((double) bounds.maxFrames));
    return file.refusal.empty();
}

// Reads the file that `result` describes through `read` (up to n frames of
// all channels, interleaved, into a buffer; fewer at the end, -1 on an
// error whose text `failure` gives), the kept channels into `result`.
template <typename Read, typename Failure>
void readSamples (Decoded& result, const StreamFacts& facts, const Bounds& bounds, Read&& read, Failure&& failure)
{
    if (! withinBounds (result, bounds))
        return;

    // Read in pieces into buffers that grow with what was decoded, so that a
    // claimed length costs nothing until its samples are there.
    const int channels = result.fileChannels;
    const int kept = std::clamp (bounds.channelsToKeep, 1, channels);
    const std::int64_t wanted = framesToDecode (bounds, result.sampleRate, result.fileFrames);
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
        const std::int64_t n = read (piece.data(), (int) std::min<std::int64_t> (pieceFrames, wanted - done));
        if (n < 0)
            return refuse (result, RefusalKind::damaged, failure());
        if (n == 0)
            break;
        for (int ch = 0; ch < kept; ++ch)
        {
            auto& channel = decoded[(size_t) ch];
            const size_t start = channel.size();
            channel.resize (start + (size_t) n);
            for (std::int64_t i = 0; i < n; ++i)
                channel[start + (size_t) i] = piece[(size_t) (i * channels + ch)];
        }
        done += n;
    }
    if (auto error = failure(); ! error.empty())
        return refuse (result, RefusalKind::damaged, std::move (error));
    if (done < 1)
        return refuse (result, RefusalKind::empty, "it holds no samples");
    // What the library handed back against what the stream holds: more is
    // frames it never decoded, less (where more was asked for) a file
    // damaged or cut short, whose first part would load as if whole.
    if (auto refusal = checkDecodedCount (facts, done, framesToDecode (bounds, result.sampleRate, -1), result.sampleRate);
        ! refusal.empty())
        return refuse (result, RefusalKind::damaged, std::move (refusal));

    result.channels = kept;
    result.frames = done;
    result.samples.resize ((size_t) kept * (size_t) done);
    for (int ch = 0; ch < kept; ++ch)
        std::copy (decoded[(size_t) ch].begin(), decoded[(size_t) ch].end(), result.samples.begin() + (std::ptrdiff_t) ((size_t) ch * (size_t) done));
}

void decodeMpeg (const unsigned char* stream, const StreamFacts& facts, const Bounds* bounds, Decoded& result)
{
    MpegReader reader (stream, facts.mpegBytes);
    if (! reader.ready())
        return refuse (result, RefusalKind::tooMuchMemory, "there is not enough memory to decode it");
    if (! reader.readFormat())
        return refuse (result, RefusalKind::damaged, reader.error);
    result.fileChannels = reader.channels;
    result.sampleRate = (double) reader.rate;
    if (bounds == nullptr)
    {
        result.fileFrames = facts.mpegLength;
        return;
    }
    // Read to the frames' end (the trimming the decoder makes is its own):
    // what it handed back, when it reached that end, is the stream's length.
    result.fileFrames = facts.frames;
    readSamples (result, facts, *bounds, [&reader] (float* into, int frames) { return (std::int64_t) reader.read (into, frames); },
                 [&reader] { return reader.error; });
    const bool whole = result.frames < framesToDecode (*bounds, result.sampleRate, -1);
    result.fileFrames = result.decoded() && whole ? result.frames : facts.mpegLength;
}

Decoded decode (const void* data, std::size_t size, const Bounds* bounds)
{
    Decoded result;
    if (data == nullptr || size == 0)
    {
        refuse (result, RefusalKind::empty, "the file is empty");
        return result;
    }
    // The checks of the stream come before a decoder sees a byte of it
    // (decoder/StreamChecks.h); the file's start moves past a leading ID3
    // tag, which no accepted parser reads.
    const auto* bytes = static_cast<const unsigned char*> (data);
    const StreamFacts facts = checkStream (bytes, size);
    if (! facts.accepted())
    {
        refuse (result, facts.kind, facts.refusal);
        return result;
    }
    if (facts.mpegBytes > 0)
    {
        decodeMpeg (bytes + facts.offset, facts, bounds, result);
        return result;
    }
    MemoryFile file { bytes + facts.offset, (sf_count_t) (size - facts.offset) };
    const auto handle = open (file, result);
    if (handle == nullptr || bounds == nullptr)
        return result;
    readSamples (
        result, facts, *bounds, [&handle] (float* into, int frames) { return (std::int64_t) sf_readf_float (handle.get(), into, frames); },
        [&handle]
        {
            const int error = sf_error (handle.get());
            return error == SF_ERR_NO_ERROR ? std::string() : decoderError (error);
        });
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
