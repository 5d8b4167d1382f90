// The spring tank alone: as the combo amps play it, the returns of four
// 64-sample sub-blocks taken at once and the dry signal fed after, a
// sub-block at a time (Crystal 120) or in 16-sample runs (Black 65); and
// stepped through each sub-block with process(). At 2x and 4x of a 48 kHz
// host, so the tank steps every second or fourth sample.
#include "amp/SpringLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void springReverb (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int oversampling = (int) state.range (0);
    const int mode = (int) state.range (1);   // 0 process, 1 stretch and sub-blocks, 2 stretch and runs
    const double rate = 48000.0 * oversampling;
    const int block = 256 * oversampling;

    amp::SpringReverb tank;
    tank.prepare (rate);
    std::vector<float> dry ((size_t) block), wet ((size_t) block);
    for (int i = 0; i < block; ++i)
        dry[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * i / rate);

    for (auto _ : state)
    {
        if (mode == 0)
            for (int start = 0; start < block; start += 64)
                tank.process (dry.data() + start, wet.data() + start, 64);
        else
            for (int start = 0; start < block; start += 256)
            {
                tank.returns (wet.data() + start, 256);
                const int run = mode == 1 ? 64 : 16;
                for (int fed = 0; fed < 256; fed += run)
                    tank.feed (dry.data() + start + fed, run);
            }
        benchmark::DoNotOptimize (wet.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (springReverb)->ArgsProduct ({ { 2, 4 }, { 0, 1, 2 } })->ArgNames ({ "os", "mode" });
