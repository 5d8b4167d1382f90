#include "KnownAudio.h"
#include "AudioFileFixtures.h"

#include <sndfile.h>

#include <cmath>
#include <random>

namespace testsupport
{
namespace
{
constexpr int exactFrames = 20000; // several FLAC frames
constexpr int lossyFrames = 9600;

// Whole numbers in the range of a `bits`-wide encoding, different for each
// channel (each its own random sequence) and frame. `scale` is what a decoder
// divides them by.
juce::AudioBuffer<float> wholeNumbers (int channels, int bits, float scale)
{
    juce::AudioBuffer<float> values (channels, exactFrames);
    const long long top = 1ll << (bits - 1);
    // 32-bit values in steps of 256, which a float holds exactly.
    const long long step = bits > 24 ? 256 : 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        std::mt19937 random ((unsigned) (17 + 101 * ch));
        std::uniform_int_distribution<long long> pick (-top / step, top / step - 1);
        for (int i = 0; i < exactFrames; ++i)
            values.setSample (ch, i, (float) (pick (random) * step) * scale);
    }
    return values;
}

juce::AudioBuffer<float> scaled (const juce::AudioBuffer<float>& values, float by)
{
    juce::AudioBuffer<float> out (values);
    out.applyGain (by);
    return out;
}

juce::AudioBuffer<float> tones (int channels, double rate)
{
    juce::AudioBuffer<float> buffer (channels, lossyFrames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < lossyFrames; ++i)
            buffer.setSample (ch, i, (ch == 0 ? 0.5f : 0.4f)
                                         * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 440.0 : 1330.0)
                                                             * (double) i / rate));
    return buffer;
}
} // namespace

std::vector<KnownFile> knownFiles (int channels)
{
    std::vector<KnownFile> files;
    // Integer encodings: the whole numbers written as they are, decoded as
    // the numbers over 2^(bits - 1).
    struct Pcm
    {
        const char* name;
        int format;
        int bits;
        int rate;
    };
    const Pcm pcm[] = {
        { "wav u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, 22050 },
        { "wav 16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 44100 },
        { "wav 24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 96000 },
        { "wav 32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, 48000 },
        { "wav extensible 24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24, 48000 },
        { "rf64 16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 16, 48000 },
        { "aiff 8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8, 32000 },
        { "aiff 16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, 44100 },
        { "aiff 24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 48000 },
        { "flac 8", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 8, 16000 },
        { "flac 16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, 44100 },
        { "flac 24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 96000 },
    };
    for (const auto& p : pcm)
    {
        const auto values = wholeNumbers (channels, p.bits, 1.0f);
        files.push_back ({ p.name, encodeWithSndfile (p.format, values, p.rate, false),
                           scaled (values, 1.0f / (float) (1u << (p.bits - 1))), (double) p.rate, true });
    }
    // Float encodings: values in steps of 2^-15, which both hold exactly.
    for (const auto& [name, format] : { std::pair<const char*, int> { "wav float", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
                                        { "wav double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE },
                                        { "aiff float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT } })
    {
        const auto values = wholeNumbers (channels, 16, 1.0f / 32768.0f);
        files.push_back ({ name, encodeWithSndfile (format, values, 48000), values, 48000.0, true });
    }
    // Lossy encodings: a tone of its own pitch in each channel.
    const auto vorbis = tones (channels, 44100.0);
    files.push_back ({ "ogg vorbis", encodeWithJuce ("ogg", vorbis, 44100.0), vorbis, 44100.0, false });
    const auto opus = tones (channels, 48000.0);
    files.push_back ({ "ogg opus", encodeOpus (opus), opus, 48000.0, false });
    const auto mp3 = tones (channels, 44100.0);
    files.push_back ({ "mp3", encodeMp3 (mp3, 44100), mp3, 44100.0, false });
    for (auto& f : files)
        f.name += channels == 1 ? " mono" : " stereo";
    return files;
}
} // namespace testsupport
