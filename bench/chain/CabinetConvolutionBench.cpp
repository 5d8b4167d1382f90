// Share of one core that the convolution of a built-in cabinet's response
// takes per channel, at 48 kHz, by host block size: the engine and response
// the chain uses. One channel is what mono playing convolves, two what dual
// mono and the stereo amplifier do.
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/CabinetIR.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
void BM_CabinetConvolution (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int channels = (int) state.range (1);
    const double rate = 48000.0;

    amp::CabinetConvolver engine;
    engine.prepare (amp::makeCabinetIR (0, rate), block);

    std::mt19937 generator (3);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) block)), buffer = input;
    for (auto& channel : input)
        for (auto& s : channel)
            s = uniform (generator);
    const auto run = [&]
    {
        for (int c = 0; c < channels; ++c)
            std::copy (input[(size_t) c].begin(), input[(size_t) c].end(), buffer[(size_t) c].begin());
        engine.process (buffer[0].data(), channels == 2 ? buffer[1].data() : nullptr, block);
    };
    for (int i = 0; i < 64; ++i)
        run(); // a full delay line of spectra

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (buffer[0].data());
    }
    const double audioSeconds = (double) block / rate * (double) state.iterations();
    // Percent of a core per channel: CPU time over audio time, per channel.
    state.counters["corePctPerChannel"] = benchmark::Counter (audioSeconds * (double) channels / 100.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_CabinetConvolution)->ArgNames ({ "block", "channels" })->ArgsProduct ({ { 32, 64, 128, 256, 512 }, { 1, 2 } });
