// States made to hurt the host: restored through the VST3 bundle, the plug-in
// refuses what they carry and goes on playing.
#include "tests/host/HostFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace grivo::hosttest;

namespace
{
// A mono 16-bit WAV whose header claims a rate of 1 Hz: resampled to the
// session rate, its 50,000 frames became 2.4 billion samples.
juce::MemoryBlock wavAtOneHertz (int frames)
{
    juce::AudioBuffer<float> response (1, frames);
    for (int i = 0; i < frames; ++i)
        response.setSample (0, i, 0.5f * std::exp (-0.001f * (float) i) * (i % 2 == 0 ? 1.0f : -1.0f));
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 1.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (response, 0, frames);
    }
    return bytes;
}

// The processor's own form of an embedded file: zlib, then the framework's base64.
juce::String embedded (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.write (bytes.getData(), bytes.getSize());
    }
    return packed.getMemoryBlock().toBase64Encoding();
}
} // namespace

TEST (HostileState, AnEmbeddedResponseAtOneHertzIsRefusedAndTheHostKeepsPlaying)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    auto xml = juce::AudioProcessor::getXmlFromBinary (loaded->saveState().getData(), (int) loaded->saveState().getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("irPath", "/tmp/grivo-missing/Bomb.wav");
    xml->setAttribute ("irEmbed", embedded (wavAtOneHertz (50000)));
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "cab")
            param->setAttribute ("value", 11);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    loaded->restoreState (state);
    auto audio = grivo::host::synthesiseGuitar (48000.0, 1.0, 2, 0.5f);
    loaded->process (audio);
    // Refused at once: no resampling of gigabytes on the loader's thread.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
    EXPECT_TRUE (grivo::host::allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples() / 2, audio.getNumSamples() / 2), 1.0e-3f);
}
