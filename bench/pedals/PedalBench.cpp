// Cost of the pedal board on the audio thread and of the cabinet synthesis in
// the prepare call. Real-time factors are audio seconds per CPU second.
#include "amp/cabinet/CabinetIR.h"
#include "amp/pedals/PedalBoard.h"
#include "amp/pedals/PedalDefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kPedalRate = 192000.0; // 4x oversampling of 48 kHz
constexpr int kChunk = 1024;

std::vector<float> guitarNoise (int n)
{
    std::mt19937 rng (42);
    std::normal_distribution<float> d (0.0f, 0.2f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = d (rng);
    return v;
}

void reportRate (benchmark::State& state, double sampleRate)
{
    const double samples = (double) state.iterations() * kChunk;
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["rtf"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One pedal at its default knobs, prepared at the oversampled rate, run over
// a chunk of noise by `runChunk (pedal, input, buffer)` per iteration.
template <typename RunChunk>
void runPedal (benchmark::State& state, int type, RunChunk runChunk)
{
    auto slot = std::make_unique<amp::PedalSlot>();
    amp::Pedal& pedal = *slot->pedalFor (type);
    pedal.prepare (kPedalRate);
    const auto input = guitarNoise (kChunk);
    std::vector<float> buffer (input);
    for (auto _ : state)
    {
        runChunk (pedal, input, buffer);
        benchmark::DoNotOptimize (buffer.data());
    }
    reportRate (state, kPedalRate);
}

// Per oversampled sample.
void pedalCost (benchmark::State& state, int type)
{
    runPedal (state, type, [] (amp::Pedal& pedal, const std::vector<float>& input, std::vector<float>& buffer) {
        pedal.update(); // once per chunk, as the processor does
        for (int i = 0; i < kChunk; ++i)
            buffer[(size_t) i] = pedal.process (input[(size_t) i]);
    });
}

// The same through processBlock, in the 512-sample blocks of a 128-sample
// host block at 4x oversampling: the way a slot that sounds fully runs it.
void pedalBlockCost (benchmark::State& state, int type)
{
    runPedal (state, type, [] (amp::Pedal& pedal, const std::vector<float>& input, std::vector<float>& buffer) {
        pedal.update();
        std::copy (input.begin(), input.end(), buffer.begin());
        for (int start = 0; start < kChunk; start += 512)
            pedal.processBlock (buffer.data() + start, 512);
    });
}

// The full board: all 16 slots on, with a heavy mix of drives, dynamics,
// modulation and delay, settled on the fast path.
void BM_PedalBoard16Slots (benchmark::State& state)
{
    auto board = std::make_unique<amp::PedalBoard>();
    const int types[amp::PedalBoard::numSlots] { 1, 3, 21, 8, 22, 24, 6, 10, 11, 17, 12, 13, 14, 15, 16, 9 };
    for (int s = 0; s < amp::PedalBoard::numSlots; ++s)
        board->slots[(size_t) s].type = types[s];
    board->prepare (kPedalRate);
    const auto input = guitarNoise (kChunk);
    std::vector<float> buffer (input);
    for (auto _ : state)
    {
        for (auto& slot : board->slots)
            slot.pedalFor (slot.type)->update();
        std::copy (input.begin(), input.end(), buffer.begin());
        board->process (buffer.data(), kChunk);
        benchmark::DoNotOptimize (buffer.data());
    }
    reportRate (state, kPedalRate);
}
BENCHMARK (BM_PedalBoard16Slots)->Unit (benchmark::kMicrosecond);

// An empty board: what the processor pays for the boards when no pedal is on.
void BM_PedalBoardEmpty (benchmark::State& state)
{
    auto board = std::make_unique<amp::PedalBoard>();
    board->prepare (kPedalRate);
    std::vector<float> buffer = guitarNoise (kChunk);
    for (auto _ : state)
    {
        board->process (buffer.data(), kChunk);
        benchmark::DoNotOptimize (buffer.data());
    }
    reportRate (state, kPedalRate);
}
BENCHMARK (BM_PedalBoardEmpty);

// The eleven built-in cabinet responses, as a preparation at a new rate
// computes them (made afresh each time: a preparation at the rate of the
// last one takes the responses kept from it).
void BM_PrepareElevenCabinets (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    for (auto _ : state)
        for (int type = 0; type < 11; ++type)
            benchmark::DoNotOptimize (amp::synthesiseCabinetIR (type, rate).data());
    state.counters["ms_per_prepare"] = benchmark::Counter ((double) state.iterations() * 1e-3,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_PrepareElevenCabinets)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

const bool registered = [] {
    for (int type = 1; type <= amp::PedalSlot::numTypes; ++type)
    {
        const std::string name = std::string ("BM_Pedal/") + std::to_string (type) + "_" + pedalDefs()[(size_t) type - 1].id;
        benchmark::RegisterBenchmark (name.c_str(), pedalCost, type);
        const std::string blockName = std::string ("BM_PedalBlock/") + std::to_string (type) + "_" + pedalDefs()[(size_t) type - 1].id;
        benchmark::RegisterBenchmark (blockName.c_str(), pedalBlockCost, type);
    }
    return true;
}();
} // namespace
