// What decoding outside audio in a process of its own costs a state restore.
//
// BM_DecodeResponse decodes a 1 s stereo 24-bit WAV of 48 kHz (the first
// channel kept, as a response load does), in this process (in_child 0, as
// the system did before), through the decoder program with no processor
// alive (in_child 1: a server started for the one decode) and through a
// server kept by a pool handle (in_child 2, as a processor's restores go);
// the runs alternate, so that all see the same machine. BM_RestoreStateWithResponse
// restores a host state embedding that response into a prepared processor.
// BM_SixteenRestoresAtOnce restores such a state into 16 instances, each on
// a thread of its own at the same time, and reports the wall time of all.
#include "bench/decoder/OneSecondResponse.h"
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderClient.h"
#include "processor/GrivoProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
const juce::MemoryBlock& responseFile()
{
    static const auto bytes = grivobench::oneSecondStereoWav();
    return bytes;
}

grivo::decoder::Bounds responseBounds()
{
    grivo::decoder::Bounds bounds;
    bounds.maxChannels = 2;
    bounds.channelsToKeep = 1;
    return bounds;
}

// A prepared processor's state with the response embedded.
juce::MemoryBlock stateWithResponse()
{
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.loadImpulseResponseData (responseFile(), juce::File ("/tmp/grivo-bench/Room.wav"), true);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void BM_DecodeResponse (benchmark::State& state)
{
    const bool inChild = state.range (0) != 0;
    std::optional<grivo::decoder::ServerPoolHandle> pool;
    if (state.range (0) == 2)
        pool.emplace();
    const auto& file = responseFile();
    for (auto _ : state)
    {
        const auto decoded = inChild ? grivo::decoder::decodeInChild (file.getData(), file.getSize(), responseBounds())
                                     : grivo::decoder::decodeInProcess (file.getData(), file.getSize(), responseBounds());
        if (! decoded.decoded() || decoded.frames != 48000)
            state.SkipWithError (("not decoded: " + decoded.refusal).c_str());
        benchmark::DoNotOptimize (decoded.samples.data());
    }
}
BENCHMARK (BM_DecodeResponse)
    ->ArgName ("in_child")
    ->Arg (0)->Arg (1)->Arg (2)->Arg (0)->Arg (1)->Arg (2)
    ->Unit (benchmark::kMillisecond);

void BM_RestoreStateWithResponse (benchmark::State& state)
{
    const auto saved = stateWithResponse();
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 256);
    for (auto _ : state)
        p.setStateInformation (saved.getData(), (int) saved.getSize());
    if (! p.irLoaded.load())
        state.SkipWithError ("the response did not load");
}
BENCHMARK (BM_RestoreStateWithResponse)->Unit (benchmark::kMillisecond);

void BM_SixteenRestoresAtOnce (benchmark::State& state)
{
    constexpr int instances = 16;
    const auto saved = stateWithResponse();
    std::vector<std::unique_ptr<GrivoProcessor>> processors;
    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (std::make_unique<GrivoProcessor>());
        processors.back()->prepareToPlay (48000.0, 256);
    }
    double slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (auto& p : processors)
            threads.emplace_back ([&saved, &p] { p->setStateInformation (saved.getData(), (int) saved.getSize()); });
        for (auto& t : threads)
            t.join();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        slowest = std::max (slowest, seconds);
        state.SetIterationTime (seconds);
    }
    for (auto& p : processors)
        if (! p->irLoaded.load())
            state.SkipWithError ("a response did not load");
    state.counters["slowest_s"] = slowest;
}
BENCHMARK (BM_SixteenRestoresAtOnce)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
