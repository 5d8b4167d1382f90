// The tuner's pitch analysis, as the tuner page runs it every 66 ms on the
// message thread: 4096 samples at 24 kHz over 30 Hz to 1.2 kHz.
#include "amp/tuner/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void BM_PitchDetectorAnalysis (benchmark::State& state)
{
    const double rate = 24000.0;
    const double hz = (double) state.range (0);
    std::vector<float> samples (4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * (float) std::sin (2.0 * M_PI * hz * (double) i / rate);
    amp::PitchDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize (detector.yin (samples.data(), (int) samples.size(), rate, 30.0f, 1200.0f));
    state.counters["ms_per_analysis"] = benchmark::Counter ((double) state.iterations() * 1e-3,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Real-time factor: each analysis serves one 66 ms tick of the tuner
    // page, so this is seconds of tuning per CPU second.
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * 0.066, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PitchDetectorAnalysis)->Arg (41)->Arg (330)->Unit (benchmark::kMillisecond);
} // namespace
