/*
 * Decodes Ogg Opus through libopusfile behind JUCE's reader interface. Three callbacks let the
 * library read, seek and ask its position on a JUCE stream; createReaderFor opens the file with
 * them and passes it to an OpusReader, which decodes into an interleaved buffer and spreads the
 * samples over the caller's channels. The reader owns the opened file and, through its base class,
 * the stream.
 */
#include "processor/OpusAudioFormat.h"

#include <opus/opusfile.h>

namespace
{
int readCallback (void* stream, unsigned char* ptr, int nbytes)
{
    return static_cast<juce::InputStream*> (stream)->read (ptr, nbytes);
}

// Unlike the MP3 callback, this one must return 0 for success and -1 for failure, not the new
// position.
int seekCallback (void* stream, opus_int64 offset, int whence)
{
    return DecodeOnlyAudioFormat::seekStream (*static_cast<juce::InputStream*> (stream), offset, whence) < 0 ? -1 : 0;
}

opus_int64 tellCallback (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

class OpusReader : public juce::AudioFormatReader
{
public:
    OpusReader (juce::InputStream* in, OggOpusFile* openedFile)
        : juce::AudioFormatReader (in, "Opus file"), file (openedFile)
    {
        sampleRate = 48000.0;
        numChannels = (unsigned int) juce::jmax (1, op_channel_count (file, -1));
        const auto total = op_pcm_total (file, -1);
        // The total is negative when the library cannot tell the length. It then becomes 0, which
        // loadImpulseResponseData refuses.
        lengthInSamples = total > 0 ? total : 0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // Runs before the base class deletes the stream, so the library lets go of it first.
    ~OpusReader() override { op_free (file); }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (startSampleInFile != position)
        {
            if (op_pcm_seek (file, startSampleInFile) != 0)
                return false;
            position = startSampleInFile;
        }

        const int channels = (int) numChannels;
        while (numSamples > 0)
        {
            const int wanted = juce::jmin (numSamples, maxFrames);
            // The size passed in counts floats over all channels, but the result counts samples
            // per channel: a stereo request for 5760 frames passes 11520 and returns at most 5760.
            const int got = op_read_float (file, interleaved.data(), wanted * channels, nullptr);
            if (got <= 0)
            {
                // End of the stream or a damaged packet: the rest reads as silence.
                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (destChannels[ch] != nullptr)
                        juce::FloatVectorOperations::clear (
                            reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer, numSamples);
                // Zero is the ordinary end and counts as success; a negative result is an error.
                return got == 0;
            }

            DecodeOnlyAudioFormat::deinterleave (interleaved.data(), channels, got, destChannels, numDestChannels, startOffsetInDestBuffer);

            startOffsetInDestBuffer += got;
            numSamples -= got;
            position += got;
        }
        return true;
    }

private:
    static constexpr int maxFrames = 5760; // 120 ms at 48 kHz, the longest Opus packet
    OggOpusFile* file;
    juce::int64 position = 0;
    // Holds the longest packet at eight channels, which is why createReaderFor turns away files
    // with more.
    std::vector<float> interleaved = std::vector<float> ((size_t) maxFrames * 8);
};
} // namespace

OpusAudioFormat::OpusAudioFormat() : DecodeOnlyAudioFormat ("Opus file", ".opus") {}
OpusAudioFormat::~OpusAudioFormat() = default;

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                           bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // The close callback is null, so op_free leaves the JUCE stream open and its owner remains
    // responsible for it.
    OpusFileCallbacks callbacks { readCallback, seekCallback, tellCallback, nullptr };
    int error = 0;
    if (auto* file = op_open_callbacks (sourceStream, &callbacks, nullptr, 0, &error))
    {
        if (op_channel_count (file, -1) <= 8)
            return new OpusReader (sourceStream, file);
        // Only the library's object is released here; the stream is dealt with below, as after a
        // failed open.
        op_free (file);
    }

    if (deleteStreamIfOpeningFails)
        delete sourceStream;
    return nullptr;
}
