/*
 * Decodes MP3 streams through libmpg123 behind JUCE's reader interface. createReaderFor opens a
 * decoder over the JUCE stream, restricts it to float output, measures the exact length, rewinds
 * and hands the decoder to an Mp3Reader. The reader then delivers blocks in sequence, seeking only
 * when asked for a position other than its own, and fills with silence what the decoder cannot
 * supply. A successful reader takes over the source stream; after a failure the caller's flag
 * decides whether the stream is deleted.
 */
#include "processor/Mp3AudioFormat.h"

#include <mpg123.h>

namespace
{
mpg123_ssize_t readCallback (void* stream, void* buffer, size_t bytes)
{
    // JUCE streams take an int count, so a larger request is capped; a short read is allowed.
    const auto wanted = (int) juce::jmin (bytes, (size_t) std::numeric_limits<int>::max());
    return static_cast<juce::InputStream*> (stream)->read (buffer, wanted);
}

// The library expects the resulting position back, as from lseek, and a negative value on failure.
off_t seekCallback (void* stream, off_t offset, int whence)
{
    return (off_t) DecodeOnlyAudioFormat::seekStream (*static_cast<juce::InputStream*> (stream), offset, whence);
}

// The library needs its one-time set-up before the first handle (a no-op in
// newer releases, required in older ones).
bool initialiseLibrary()
{
    // The result is kept for the life of the process, so a failed set-up is not tried again.
    static const bool initialised = mpg123_init() == MPG123_OK;
    return initialised;
}

// Frees the decoder only. No clean-up callback is installed for the JUCE stream, which the
// reader's base class deletes.
struct HandleDeleter
{
    void operator() (mpg123_handle* handle) const
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// The handle is a member and the stream belongs to the base class, so the decoder is destroyed
// while the stream it reads from still exists.
class Mp3Reader : public juce::AudioFormatReader
{
public:
    Mp3Reader (juce::InputStream* in, Handle openedHandle, long rate, int channels, off_t frames)
        : juce::AudioFormatReader (in, "MP3 file"), handle (std::move (openedHandle))
    {
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) frames;
        bitsPerSample = 32;
        // Tells JUCE that the int pointers passed to readSamples really point at float samples,
        // which is why they are reinterpreted below.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Captures by reference, so it clears whatever is still owed when it is called. If 6000
        // frames were asked for and 4608 have arrived, it clears 1392 frames starting 4608 into
        // the request.
        const auto silenceTheRest = [&]
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    juce::FloatVectorOperations::clear (
                        reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer, numSamples);
        };

        // Consecutive blocks continue where the decoder stands and need no seek.
        if (startSampleInFile != position)
        {
            const auto reached = mpg123_seek (handle.get(), (off_t) startSampleInFile, SEEK_SET);
            if (reached < 0)
            {
                silenceTheRest();
                return false;
            }
            // The position actually reached is stored even when it is the wrong one, so the next
            // call compares against where the decoder really is.
            position = (juce::int64) reached;
            if (position != startSampleInFile)
            {
                silenceTheRest();
                return false;
            }
        }

        const int channels = (int) numChannels;
        int idleReads = 0;
        while (numSamples > 0)
        {
            // Long requests are split to fit the buffer: 10000 frames are read as 4608, 4608 and
            // 784.
            const int wanted = juce::jmin (numSamples, maxFrames);
            size_t done = 0;
            const int result = mpg123_read (handle.get(), interleaved.data(), (size_t) (wanted * channels) * sizeof (float), &done);
            // The library counts bytes over all channels: 36864 bytes of stereo float are 36864 /
            // (4 * 2) = 4608 frames.
            const int got = (int) (done / (sizeof (float) * (size_t) channels));

            DecodeOnlyAudioFormat::deinterleave (interleaved.data(), channels, got, destChannels, numDestChannels, startOffsetInDestBuffer);
            startOffsetInDestBuffer += got;
            numSamples -= got;
            position += got;

            // A new-format notice is harmless while the format still matches what the reader
            // announced; callers cannot follow a change of rate or channel count midway.
            const bool goesOn = result == MPG123_OK || (result == MPG123_NEW_FORMAT && formatIsUnchanged());
            if (goesOn && got > 0)
                continue;
            // Reads without output are tolerated up to a total of 64 in one call, so a stream that
            // never yields audio cannot loop forever.
            if (goesOn && ++idleReads < 64)
                continue; // headers or skipped frames without output
            // The end of the stream, a change of format or a stream the
            // decoder gave up on: the rest reads as silence.
            if (numSamples > 0)
                silenceTheRest();
            // The ordinary end of the stream counts as success, as does running out of empty
            // reads. A decoder error or a changed format returns false.
            return result == MPG123_DONE || goesOn;
        }
        if (numSamples > 0)
            silenceTheRest();
        return true;
    }

private:
    bool formatIsUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (handle.get(), &rate, &channels, &encoding) == MPG123_OK
            && (double) rate == sampleRate && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    static constexpr int maxFrames = 4608; // four layer-3 frames
    Handle handle;
    juce::int64 position = 0;
    // Room for two channels, the most that createReaderFor accepts.
    std::vector<float> interleaved = std::vector<float> ((size_t) maxFrames * 2);
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat() : DecodeOnlyAudioFormat ("MP3 file", ".mp3") {}
Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // Every failure inside returns null after the handle has cleaned up after itself, which leaves
    // the decision about the stream to one place below.
    const auto open = [sourceStream]() -> juce::AudioFormatReader*
    {
        if (! initialiseLibrary())
            return nullptr;
        int error = MPG123_OK;
        Handle handle (mpg123_new (nullptr, &error));
        if (handle == nullptr)
            return nullptr;
        auto* h = handle.get();

        // Float output only, at the stream's own rate and channel count; no
        // messages on the console.
        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);
        // All output formats are switched off first, so that only the float ones added next remain
        // possible.
        if (mpg123_param (h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK || mpg123_format_none (h) != MPG123_OK)
            return nullptr;
        for (size_t i = 0; i < numRates; ++i)
            if (mpg123_format (h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
                return nullptr;

        // The callbacks must be in place before the handle is opened, because opening already
        // starts to read through them.
        if (mpg123_replace_reader_handle (h, readCallback, seekCallback, nullptr) != MPG123_OK
            || mpg123_open_handle (h, sourceStream) != MPG123_OK)
            return nullptr;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (h, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
            || rate <= 0 || channels < 1 || channels > 2)
            return nullptr;

        // The exact length needs a pass over the frame headers.
        if (mpg123_scan (h) != MPG123_OK)
            return nullptr;
        const auto frames = mpg123_length (h);
        // An unknown or empty length is refused. The rewind to frame 0 matches the position a new
        // Mp3Reader starts from.
        if (frames <= 0 || mpg123_seek (h, 0, SEEK_SET) != 0)
            return nullptr;
        return new Mp3Reader (sourceStream, std::move (handle), rate, channels, frames);
    };

    if (auto* reader = open())
        return reader;
    // A format manager passes false here, because it offers the same stream to the next format.
    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}
