// The spring tank alone, as the two combo amps play it: the whole of a
// 64-sample sub-block at once (Crystal 120), and the returns of a sub-block
// taken at once with the dry signal fed in 16-sample runs (Black 65). At 2x
// and 4x of a 48 kHz host, so the tank steps every second or fourth sample.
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
    const bool inRuns = state.range (1) != 0;
    const double rate = 48000.0 * oversampling;
    const int block = 256 * oversampling;

    amp::SpringReverb tank;
    tank.prepare (rate);
    std::vector<float> dry ((size_t) block), wet ((size_t) block);
    for (int i = 0; i < block; ++i)
        dry[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * i / rate);

    for (auto _ : state)
    {
        for (int start = 0; start < block; start += 64)
        {
            if (inRuns)
            {
                tank.returns (wet.data() + start, 64);
                for (int run = 0; run < 64; run += 16)
                    tank.feed (dry.data() + start + run, 16);
            }
            else
                tank.process (dry.data() + start, wet.data() + start, 64);
        }
        benchmark::DoNotOptimize (wet.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (springReverb)->ArgsProduct ({ { 2, 4 }, { 0, 1 } })->ArgNames ({ "os", "runs" });
