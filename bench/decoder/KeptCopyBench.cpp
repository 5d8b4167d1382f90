// What a response that waits for the decoder costs: a state embedding a
// 32 MiB response (the largest a state embeds: quiet noise, which packs to
// about two thirds) restored, and the host's preparations after it, with the decoder
// program missing. Arg 0 is the same state without the response, so that the
// difference is the kept copy alone; the cases alternate, so that both see
// the same machine.
//
// It uses nothing but the processor's own restore and preparation, so that
// the same file builds on older trees and a kept copy's cost can be compared
// old against new on one pinned core
// (taskset -c 3 grivo_bench --benchmark_filter=BM_KeptCopy). The time shown
// is the calling thread's CPU time (the host's thread), beside the wall time.
#include "decoder/DecoderClient.h"
#include "processor/GrivoProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A WAV header and quiet noise, 32 MiB in all.
juce::MemoryBlock largestEmbeddedWav()
{
    constexpr juce::uint32 total = 33554432, dataBytes = total - 44;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (total - 8));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (2);     // stereo
    out.writeInt (48000);
    out.writeInt (48000 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    juce::Random noise (65);
    for (juce::uint32 i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) (noise.nextInt (256) - 128));
    return out.getMemoryBlock();
}

juce::MemoryBlock stateWith (bool kept)
{
    juce::XmlElement xml ("Grivo");
    xml.setAttribute ("layout", 8);
    if (kept)
    {
        xml.setAttribute ("irPath", "/nowhere/Big Room.wav");
        xml.setAttribute ("irEmbed", GrivoProcessor::packEmbedded (largestEmbeddedWav()));
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

const juce::MemoryBlock& state (bool kept)
{
    static const juce::MemoryBlock with = stateWith (true), without = stateWith (false);
    return kept ? with : without;
}

// While one lives, the decodes start a program that is not there.
struct DecoderMissing
{
    DecoderMissing() { grivo::decoder::setProgramPath ("/nowhere/grivo-decoder"); }
    ~DecoderMissing() { grivo::decoder::setProgramPath (""); }
    DecoderMissing (const DecoderMissing&) = delete;
    DecoderMissing& operator= (const DecoderMissing&) = delete;
};

// The copy waits, kept for the save, as the case means it to.
void checkKept (benchmark::State& s, GrivoProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || p.irLoaded.load() || xml->hasAttribute ("irEmbed") != (s.range (0) != 0))
        s.SkipWithError ("the copy was not kept as the case means");
}

void BM_KeptCopyRestore (benchmark::State& s)
{
    const auto& block = state (s.range (0) != 0);
    const DecoderMissing missing;
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    for (auto _ : s)
        p.setStateInformation (block.getData(), (int) block.getSize());
    s.counters["state_MB"] = (double) block.getSize() / 1.0e6;
    checkKept (s, p);
}
BENCHMARK (BM_KeptCopyRestore)->ArgName ("kept")->Arg (0)->Arg (1)->Arg (0)->Arg (1)->Iterations (6)->Unit (benchmark::kMillisecond);

void BM_KeptCopyPreparation (benchmark::State& s)
{
    const auto& block = state (s.range (0) != 0);
    const DecoderMissing missing;
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.setStateInformation (block.getData(), (int) block.getSize());
    for (auto _ : s)
        p.prepareToPlay (48000.0, 256);
    checkKept (s, p);
}
BENCHMARK (BM_KeptCopyPreparation)->ArgName ("kept")->Arg (0)->Arg (1)->Arg (0)->Arg (1)->Iterations (6)->Unit (benchmark::kMillisecond);
} // namespace
