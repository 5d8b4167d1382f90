/*
 * Encodes a stereo response to Opus and reads it back, checking the format, exact length and
 * waveform error, then offers inputs that must be refused with a null reader.
 */
#include "processor/OpusAudioFormat.h"
#include "support/AudioFileFixtures.h"

#include <gtest/gtest.h>

TEST (OpusAudioFormat, DecodesAStereoStreamAt48kHz)
{
    const auto source = testsupport::makeImpulseResponse (2, 4800);
    auto bytes = testsupport::encodeOpus (source);

    OpusAudioFormat format;
    // The stream reads from bytes without copying them; bytes is declared first and so outlives
    // the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 4800);

    juce::AudioBuffer<float> decoded (2, 4800);
    ASSERT_TRUE (reader->read (&decoded, 0, 4800, 0, true, true));
    for (int ch = 0; ch < 2; ++ch)
    {
        // Judged per channel: a silent channel would have an error equal to its energy, twenty
        // times the limit.
        double error = 0, energy = 0;
        for (int i = 0; i < 4800; ++i)
        {
            const double d = decoded.getSample (ch, i) - source.getSample (ch, i);
            error += d * d;
            energy += (double) source.getSample (ch, i) * source.getSample (ch, i);
        }
        EXPECT_LT (error, 0.05 * energy) << "channel " << ch;
    }
}

TEST (OpusAudioFormat, RefusesBytesThatAreNotOpus)
{
    const juce::MemoryBlock wav = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 100), 48000);
    // Starts with the capture pattern of an Ogg page, so the container's marker alone must not be
    // enough.
    const char garbage[] = "OggS but not really an opus stream";
    OpusAudioFormat format;
    for (const auto& bytes : { wav, juce::MemoryBlock (garbage, sizeof (garbage)), juce::MemoryBlock() })
        EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true), nullptr);
}
