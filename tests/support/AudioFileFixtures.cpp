#include "AudioFileFixtures.h"
#include "HostileAudio.h"

#include <lame/lame.h>
#include <ogg/ogg.h>
#include <opus/opus.h>

#include <cstring>
#include <stdexcept>

namespace testsupport
{
juce::AudioBuffer<float> makeImpulseResponse (int channels, int samples)
{
    return hostile::click (channels, samples);
}

juce::MemoryBlock encodeWithJuce (const juce::String& format, const juce::AudioBuffer<float>& buffer,
                                  double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    int bits = 24;
    int quality = 0;
    if (format == "wav")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
    {
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
        quality = 8;
    }
    else
        throw std::invalid_argument ("unknown format");

    if (bitsPerSample > 0)
        bits = bitsPerSample;

    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
            stream, sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
        if (writer == nullptr)
        {
            delete stream;
            throw std::runtime_error ("no writer");
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

juce::MemoryBlock encodeOpus (const juce::AudioBuffer<float>& buffer)
{
    const auto bytes = hostile::opusLink (buffer, 960, 1234, 48000);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

juce::MemoryBlock encodeMp3 (const juce::AudioBuffer<float>& buffer, int sampleRate)
{
    const int channels = buffer.getNumChannels();
    if (channels < 1 || channels > 2)
        throw std::invalid_argument ("mp3 takes one or two channels");
    lame_t lame = lame_init();
    if (lame == nullptr)
        throw std::runtime_error ("mp3 encoder");
    lame_set_in_samplerate (lame, sampleRate);
    lame_set_num_channels (lame, channels);
    lame_set_mode (lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR (lame, vbr_off);
    lame_set_brate (lame, 192);
    lame_set_quality (lame, 5);
    lame_set_bWriteVbrTag (lame, 1);
    if (lame_init_params (lame) < 0)
    {
        lame_close (lame);
        throw std::runtime_error ("mp3 encoder parameters");
    }

    const int n = buffer.getNumSamples();
    std::vector<unsigned char> encoded ((size_t) (n + n / 4 + 7200 + 7200));
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels - 1);
    // lame takes floats in the +-32768 range for this call.
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = 32767.0f * left[i];
        r[(size_t) i] = 32767.0f * right[i];
    }
    int size = lame_encode_buffer_float (lame, l.data(), r.data(), n, encoded.data(), (int) encoded.size());
    if (size >= 0)
    {
        const int tail = lame_encode_flush (lame, encoded.data() + size, (int) encoded.size() - size);
        size = tail < 0 ? tail : size + tail;
    }
    if (size < 0)
    {
        lame_close (lame);
        throw std::runtime_error ("mp3 encode");
    }
    // The Info frame at the start was a placeholder until the stream ended.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame (lame, tag, sizeof (tag));
    if (tagSize > 0 && tagSize <= (size_t) size)
        std::memcpy (encoded.data(), tag, tagSize);
    lame_close (lame);
    return juce::MemoryBlock (encoded.data(), (size_t) size);
}

juce::MemoryBlock damagedMp3()
{
    auto bytes = encodeMp3 (makeImpulseResponse (1, 9600), 44100);
    // The 4th and the 113th byte changed: the first frame's header now says
    // joint stereo with intensity stereo in a mono stream, and one value of
    // the Info frame's seek table is off. The framework's decoder wrote past
    // a 576-value array decoding this in its intensity-stereo step.
    const std::pair<size_t, std::pair<juce::uint8, juce::uint8>> changes[] = { { 3, { 0xC4, 0x7F } }, { 112, { 0xCC, 0xFE } } };
    for (const auto& [offset, values] : changes)
    {
        if (bytes.getSize() <= offset || (juce::uint8) bytes[offset] != values.first)
            throw std::runtime_error ("the encoder no longer writes the stream the damaged fixture was made from");
        bytes[offset] = (char) values.second;
    }
    return bytes;
}

namespace
{
void putLe (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((v >> (8 * i)) & 0xff));
}

void putBe (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte ((char) ((v >> (8 * i)) & 0xff));
}
} // namespace

juce::MemoryBlock wavWithChannels (int channels, int bits, int frames)
{
    const auto frameBytes = (juce::uint32) channels * (juce::uint32) (bits / 8);
    const auto dataBytes = frameBytes * (juce::uint32) frames;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    putLe (out, 4 + 8 + 16 + 8 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    putLe (out, 16, 4);
    putLe (out, bits == 32 ? 3 : 1, 2); // float or PCM
    putLe (out, (juce::uint32) channels, 2);
    putLe (out, 48000, 4);
    putLe (out, 48000 * frameBytes, 4);
    putLe (out, frameBytes, 2);
    putLe (out, (juce::uint32) bits, 2);
    out.write ("data", 4);
    putLe (out, dataBytes, 4);
    for (juce::uint32 i = 0; i < dataBytes; ++i)
        out.writeByte ((char) (i % 7 == 0 ? 1 : 0));
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffWithChannels (int channels, int frames)
{
    const auto dataBytes = (juce::uint32) channels * 2 * (juce::uint32) frames;
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    putBe (out, 4 + 8 + 18 + 8 + 8 + dataBytes, 4);
    out.write ("AIFFCOMM", 8);
    putBe (out, 18, 4);
    putBe (out, (juce::uint32) channels, 2);
    putBe (out, (juce::uint32) frames, 4);
    putBe (out, 16, 2);
    // 48000 as an 80-bit extended number: exponent 16383 + 15, mantissa
    // 48000 shifted to the top bit.
    putBe (out, 0x400E, 2);
    putBe (out, 0xBB800000, 4);
    putBe (out, 0, 4);
    out.write ("SSND", 4);
    putBe (out, 8 + dataBytes, 4);
    putBe (out, 0, 4);
    putBe (out, 0, 4);
    // Cut short, as a damaged file is: the header still claims every frame.
    for (juce::uint32 i = 0; i < juce::jmin (dataBytes, (juce::uint32) 1500); ++i)
        out.writeByte ((char) (i % 5 == 0 ? 1 : 0));
    return out.getMemoryBlock();
}
} // namespace testsupport
