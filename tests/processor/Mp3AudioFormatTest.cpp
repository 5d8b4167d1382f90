/*
 * Round-trips synthetic impulse responses through MP3 encoding and the format's reader, checking
 * rate, channel count, exact length and waveform error. Bytes of other kinds must give no reader
 * at all. A damaged stream may be refused or decoded; the same bytes then go through a processor's
 * own loading and playback, whose output must stay finite.
 */
#include "processor/GrivoProcessor.h"
#include "processor/Mp3AudioFormat.h"
#include "support/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The format is a local, so the reader has to work after the format is gone. The true argument
// makes createReaderFor delete the stream when it cannot open it, so a refusal needs no clean-up
// here.
std::unique_ptr<juce::AudioFormatReader> open (const juce::MemoryBlock& bytes)
{
    Mp3AudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
}
} // namespace

TEST (Mp3AudioFormat, DecodesMonoAndStereoAtTheStreamsRateWithoutTheEncodersDelay)
{
    // 22050 Hz is one of MPEG-2's lower rates, where a Layer III frame holds 576 samples instead
    // of 1152, so both frame sizes are covered.
    for (const auto& [channels, rate] : { std::pair { 1, 44100 }, std::pair { 2, 48000 }, std::pair { 2, 22050 } })
    {
        // 4800 is a whole multiple of neither frame size (4800 / 1152 is about 4.17), so the exact
        // length below can only come from trimming.
        const auto source = testsupport::makeImpulseResponse (channels, 4800);
        const auto reader = open (testsupport::encodeMp3 (source, rate));
        ASSERT_NE (reader, nullptr) << channels << " " << rate;
        EXPECT_EQ (reader->sampleRate, (double) rate);
        EXPECT_EQ ((int) reader->numChannels, channels);
        // The encoder's Info frame tells its delay and padding: exactly the frames encoded.
        EXPECT_EQ (reader->lengthInSamples, 4800);

        juce::AudioBuffer<float> decoded (channels, 4800);
        ASSERT_TRUE (reader->read (&decoded, 0, 4800, 0, true, channels > 1));
        for (int ch = 0; ch < channels; ++ch)
        {
            // A lossy codec does not return the same samples, so the squared error is held to 5
            // percent of the source's energy, about 13 dB below it.
            double error = 0, energy = 0;
            for (int i = 0; i < 4800; ++i)
            {
                const double d = decoded.getSample (ch, i) - source.getSample (ch, i);
                error += d * d;
                energy += (double) source.getSample (ch, i) * source.getSample (ch, i);
            }
            EXPECT_LT (error, 0.05 * energy) << "channel " << ch << " at " << rate;
        }

        // Reading again from the middle seeks there: the same samples, up to
        // the decoder's rounding after a seek.
        juce::AudioBuffer<float> again (channels, 2400);
        ASSERT_TRUE (reader->read (&again, 0, 2400, 2400, true, channels > 1));
        // Steps of 97 compare 25 positions of the first channel, the last at 2400 + 2328.
        for (int i = 0; i < 2400; i += 97)
            EXPECT_NEAR (again.getSample (0, i), decoded.getSample (0, 2400 + i), 1.0e-4f);
    }
}

TEST (Mp3AudioFormat, RefusesBytesThatAreNotMpegAudio)
{
    const juce::MemoryBlock wav = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 100), 48000);
    // Opens with the marker of an ID3v2 tag, so looking at the first three letters alone is not
    // enough to refuse it.
    const char garbage[] = "ID3 but not really an mpeg stream";
    for (const auto& bytes : { wav, juce::MemoryBlock (garbage, sizeof (garbage)), juce::MemoryBlock() })
        EXPECT_EQ (open (bytes), nullptr);
}

// The damaged fixture made the framework's decoder write past an array (the
// sanitizer builds stop on it). Now it is decoded within bounds or refused,
// and whatever loads is finite.
TEST (Mp3AudioFormat, ADamagedStreamIsSurvived)
{
    const auto bytes = testsupport::damagedMp3();
    if (const auto reader = open (bytes))
    {
        // The length is bounded before it sizes the buffer below; 1 << 20 is 1,048,576 frames.
        ASSERT_GT (reader->lengthInSamples, 0);
        ASSERT_LE (reader->lengthInSamples, 1 << 20);
        juce::AudioBuffer<float> decoded ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
        for (int ch = 0; ch < decoded.getNumChannels(); ++ch)
            for (int i = 0; i < decoded.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (decoded.getSample (ch, i)));
    }

    GrivoProcessor p;
    p.prepareToPlay (44100.0, 256);
    p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Damaged.mp3"), true);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
    {
        // processBlock writes its output over its input, so each block is cleared and given a
        // fresh impulse.
        block.clear();
        block.setSample (0, 0, 0.5f);
        p.processBlock (block, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (0, i)) && std::isfinite (block.getSample (1, i)));
    }
}
