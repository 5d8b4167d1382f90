// What an embedded response adds to a state restore.
//
// BM_StateRestore restores a host state into a prepared processor: the state
// a session saves after a 1 s stereo 24-bit WAV of 48 kHz was loaded
// (embedded 1), and the same state with the response's path and copy taken
// out (embedded 0), so that the difference is the response's decode and
// hand-over alone. The cases alternate, so that both see the same machine.
//
// It uses nothing but the processor's own load, save and restore, so that
// the same file builds on trees from before the decoder program and a
// restore can be compared old against new on one pinned core
// (taskset -c 3 grivo_bench --benchmark_filter=BM_StateRestore). The
// convolution's engine is built on its loader thread after the restore
// returns; on one core that work competes with the next restore in both.
//
// BM_FirstRestore restores the same states into a processor made and
// prepared just before (and destroyed after, untimed): the first restore of
// an instance, which finds no decoder already running but what the
// processor's own making started.
#include "bench/decoder/OneSecondResponse.h"
#include "processor/GrivoProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
// The state of a prepared processor that loaded the response, with the
// response kept or taken out; empty when the response did not load.
juce::MemoryBlock savedState (bool withResponse)
{
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    if (! p.loadImpulseResponseData (grivobench::oneSecondStereoWav(), juce::File ("/tmp/grivo-bench/Room.wav"), true))
        return {};
    juce::MemoryBlock state;
    p.getStateInformation (state);
    if (withResponse)
        return state;
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};
    xml->removeAttribute ("irPath");
    xml->removeAttribute ("irEmbed");
    juce::MemoryBlock without;
    juce::AudioProcessor::copyXmlToBinary (*xml, without);
    return without;
}

void BM_StateRestore (benchmark::State& state)
{
    const bool embedded = state.range (0) != 0;
    const auto saved = savedState (embedded);
    if (saved.isEmpty())
    {
        state.SkipWithError ("the response did not load");
        return;
    }
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    for (auto _ : state)
        p.setStateInformation (saved.getData(), (int) saved.getSize());
    if (p.irLoaded.load() != embedded)
        state.SkipWithError (embedded ? "the embedded response did not load" : "a response loaded from nothing");
    state.counters["state_kB"] = (double) saved.getSize() / 1000.0;
}
BENCHMARK (BM_StateRestore)
    ->ArgName ("embedded")
    ->Arg (0)->Arg (1)->Arg (0)->Arg (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
void BM_FirstRestore (benchmark::State& state)
{
    const bool embedded = state.range (0) != 0;
    const auto saved = savedState (embedded);
    if (saved.isEmpty())
    {
        state.SkipWithError ("the response did not load");
        return;
    }
    bool loaded = embedded;
    for (auto _ : state)
    {
        auto p = std::make_unique<GrivoProcessor>();
        p->prepareToPlay (48000.0, 256);
        const auto start = std::chrono::steady_clock::now();
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        loaded = p->irLoaded.load();
    }
    if (loaded != embedded)
        state.SkipWithError (embedded ? "the embedded response did not load" : "a response loaded from nothing");
}
BENCHMARK (BM_FirstRestore)
    ->ArgName ("embedded")
    ->Arg (0)->Arg (1)->Arg (0)->Arg (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
