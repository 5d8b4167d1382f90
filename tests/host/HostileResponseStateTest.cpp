// States made to hurt the host: restored through the VST3 bundle, the plug-in
// refuses what they carry and goes on playing.
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"
#include "tests/support/ProcessorTime.h"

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

// Little- and big-endian fields of a hand-made file.
void le (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) (v >> (8 * i)));
}
void be (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte ((char) (v >> (8 * i)));
}

// A mono 16-bit WAV of 48 kHz, with `chunk` (its id and its claimed size,
// then `body`) after its samples.
juce::MemoryBlock wavWithChunk (const char* id, juce::uint32 claimedSize, const juce::MemoryBlock& body)
{
    constexpr juce::uint32 frames = 480;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    le (out, 4 + 24 + 8 + frames * 2 + 8 + (juce::uint32) body.getSize(), 4);
    out.write ("WAVEfmt ", 8);
    le (out, 16, 4);
    le (out, 1, 2);
    le (out, 1, 2);
    le (out, 48000, 4);
    le (out, 96000, 4);
    le (out, 2, 2);
    le (out, 16, 2);
    out.write ("data", 4);
    le (out, frames * 2, 4);
    for (juce::uint32 i = 0; i < frames; ++i)
        le (out, i == 0 ? 20000 : 0, 2);
    out.write (id, 4);
    le (out, claimedSize, 4);
    out << body;
    return out.getMemoryBlock();
}

// A mono AIFF of 100 frames whose sample size is `bits`.
juce::MemoryBlock aiffOfSampleSize (int bits)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    be (out, 4 + 26 + 16 + 200, 4);
    out.write ("AIFFCOMM", 8);
    be (out, 18, 4);
    be (out, 1, 2);
    be (out, 100, 4);
    be (out, (juce::uint32) bits, 2);
    be (out, 0x400E, 2); // 48000 as an 80-bit extended number
    be (out, 0xBB800000, 4);
    be (out, 0, 4);
    out.write ("SSND", 4);
    be (out, 8 + 200, 4);
    be (out, 0, 4);
    be (out, 0, 4);
    for (int i = 0; i < 200; ++i)
        out.writeByte ((char) (i % 3));
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (std::initializer_list<juce::uint32> words)
{
    juce::MemoryOutputStream out;
    for (const auto w : words)
        le (out, w, 4);
    return out.getMemoryBlock();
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
    juce::String error;
    ASSERT_TRUE (loaded->setParameter ("cab", "11", error)) << error;
    // The plug-in's own document inside the host's state block.
    const auto state = withRootAttributes (loaded->saveState(), { { "irPath", "/tmp/grivo-missing/Bomb.wav" },
                                                                  { "irEmbed", embedded (wavAtOneHertz (50000)) } });
    ASSERT_FALSE (state.isEmpty());

    const double started = grivo::test::processorSeconds();
    loaded->restoreState (state);
    auto audio = grivo::host::synthesiseGuitar (48000.0, 1.0, 2, 0.5f);
    loaded->process (audio);
    // Refused at once: no resampling of gigabytes on the loader's thread
    // (its work, in the process's processor time, which a busy machine
    // does not change).
    EXPECT_LT (grivo::test::processorSeconds() - started, 5.0);
    EXPECT_TRUE (grivo::host::allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples() / 2, audio.getNumSamples() / 2), 1.0e-3f);
}

// Small files whose metadata chunks once hung, crashed or exhausted the host
// inside the framework's readers. Each is refused or played at once, and
// the host plays on.
TEST (HostileState, EmbeddedResponsesWithHostileChunksAreDealtWithAtOnce)
{
    juce::MemoryOutputStream labels;
    labels.write ("adtl", 4);
    for (int i = 0; i < 64; ++i)
    {
        labels.write ("labl", 4);
        le (labels, 4, 4);
        le (labels, (juce::uint32) i, 4);
    }
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        // A label list claiming more bytes than the file holds: an endless loop.
        { "adtl past the end", wavWithChunk ("LIST", 0x7ffffff0, labels.getMemoryBlock()) },
        // A sampler chunk claiming 24 MB and 2^31 - 1 loops: 40 s and 1.8 GB.
        { "smpl loops", wavWithChunk ("smpl", 24u << 20, bytesOf ({ 0, 0, 20833, 60, 0, 0, 0, 0x7fffffff, 0 })) },
        // A broadcast chunk claiming 4 GB: allocated as claimed.
        { "bext of 4 GB", wavWithChunk ("bext", 0xfffffff0u, bytesOf ({ 0, 0, 0, 0 })) },
        // Sample sizes of 0 to 7 bits: a division by zero.
        { "aiff of 0 bits", aiffOfSampleSize (0) },
        { "aiff of 5 bits", aiffOfSampleSize (5) },
        // A frame wider than the reader's buffer: an endless loop.
        { "aiff of 32767 bits", aiffOfSampleSize (32767) },
    };
    auto loaded = loadBuiltPlugin();
    ASSERT_NE (loaded, nullptr);
    const auto initial = loaded->saveState();
    const auto restore = [&] (const juce::MemoryBlock& bytes)
    {
        const auto state = withRootAttributes (initial, { { "irPath", "/tmp/grivo-missing/Hostile.wav" },
                                                          { "irEmbed", embedded (bytes) } });
        EXPECT_FALSE (state.isEmpty());
        loaded->restoreState (state);
        const auto document = stateDocument (loaded->saveState());
        return document != nullptr && document->hasAttribute ("irEmbed");
    };
    // The way in works: a plain response embedded so loads.
    ASSERT_TRUE (restore (wavWithChunk ("junk", 4, bytesOf ({ 0 }))));
    for (const auto& [name, bytes] : cases)
    {
        const double started = grivo::test::processorSeconds();
        restore (bytes);
        EXPECT_LT (grivo::test::processorSeconds() - started, 1.0) << name;
        auto audio = grivo::host::synthesiseGuitar (48000.0, 0.25, 2, 0.5f);
        loaded->process (audio);
        EXPECT_TRUE (grivo::host::allFinite (audio)) << name;
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 1.0e-3f) << name;
    }
}
