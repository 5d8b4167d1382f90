// Real-time factors (audio seconds per CPU second) at 48 kHz of the Linear,
// LSTM and ConvNet models, one channel in and out, at typical host blocks.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nam/Linear.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"

namespace
{
constexpr double kRate = 48000.0;

void run (benchmark::State& state, nam::DSP& model, int block)
{
    model.SetPrewarmOnReset (false);
    model.Reset (kRate, block);
    auto input = namtest::seededInput (1, std::size_t (block), 1);
    std::vector<float> output (static_cast<std::size_t> (block));
    float* in = input[0].data();
    float* out = output.data();
    for (auto _ : state)
    {
        model.process (&in, &out, block);
        benchmark::DoNotOptimize (output.data());
    }
    state.counters["rtf"] = benchmark::Counter (double (block) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Lstm (benchmark::State& state)
{
    auto model = nam::get_dsp (namtest::lstmDocument ({ 1, 1, int (state.range (0)) }, 1));
    run (state, *model, 64);
}
BENCHMARK (BM_Lstm)->ArgName ("hidden")->Arg (8)->Arg (16)->Arg (32)->Arg (40)->Arg (64);

void BM_ConvNet (benchmark::State& state)
{
    namtest::ConvNetShape shape;
    shape.channels = 16;
    shape.dilations = { 1, 2, 4, 8, 16, 32, 64, 128, 256 };
    auto model = nam::get_dsp (namtest::convNetDocument (shape, 1));
    run (state, *model, int (state.range (0)));
}
BENCHMARK (BM_ConvNet)->ArgName ("block")->Arg (64)->Arg (512);

// Arguments: taps, host block, engine (1 direct, 2 FFT). The FFT engine's
// cost per second of audio should fall as the block grows.
void BM_Linear (benchmark::State& state)
{
    const int taps = int (state.range (0));
    const auto engine = static_cast<nam::LinearImplementation> (state.range (2));
    auto w = namtest::decayingWeights (std::size_t (taps), 1, taps);
    nam::Linear model (1, 1, taps, false, w, kRate, engine);
    run (state, model, int (state.range (1)));
}
BENCHMARK (BM_Linear)
    ->ArgNames ({ "taps", "block", "engine" })
    ->ArgsProduct ({ { 1024, 8192, 48000 }, { 64, 128, 256, 512 }, { 1, 2 } });
} // namespace
