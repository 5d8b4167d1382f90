// The stages around the amplifier on their own, at the sizes a chunk of 128
// host samples gives them: the oversampler's way up and down (by factor, in
// mono, where the left channel runs alone, and with the channels apart), and
// the speaker drive every valve amplifier ends in (by oversampled rate, on a
// loud signal that keeps its compression working).
#include "amp/Valve.h"
#include "processor/ChannelOversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int hostBlock = 128;

std::vector<float> tone (int n, double cyclesPerSample, float level)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin (2.0 * 3.141592653589793 * cyclesPerSample * i);
    return x;
}

void BM_Oversampler (benchmark::State& state)
{
    const int stages = (int) state.range (0);
    const bool apart = state.range (1) != 0;
    ChannelOversampler os;
    os.prepare (stages, hostBlock);
    const auto left = tone (hostBlock, 110.0 / 48000.0, 0.3f);
    const auto right = tone (hostBlock, 111.1 / 48000.0, 0.3f);
    std::vector<float> outL ((size_t) hostBlock), outR ((size_t) hostBlock);
    const int m = hostBlock * os.factor();
    for (auto _ : state)
    {
        os.processUp (left.data(), apart ? right.data() : left.data(), hostBlock, ! apart);
        // What the amplifier leaves: a signal of its own on each channel, or one on both.
        float* up0 = os.up (0);
        float* up1 = os.up (1);
        for (int i = 0; i < m; ++i)
            up0[i] *= 0.5f;
        if (apart)
            for (int i = 0; i < m; ++i)
                up1[i] *= 0.25f;
        else
            std::copy (up0, up0 + m, up1);
        os.processDown (outL.data(), outR.data(), hostBlock);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
    }
    state.counters["ns_per_host_sample"] = benchmark::Counter ((double) hostBlock * (double) state.iterations() * 1.0e-9,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SpeakerDrive (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const double rate = 48000.0 * factor;
    const int n = hostBlock * factor;
    amp::SpeakerDrive speaker;
    speaker.prepare (rate);
    speaker.followCabinet (4);
    // Loud enough that the envelope stays above the compression's knee.
    const auto input = tone (n * 16, 110.0 / rate, 0.9f);
    std::vector<float> x ((size_t) n);
    size_t at = 0;
    for (auto _ : state)
    {
        std::copy (input.begin() + (long) at, input.begin() + (long) at + n, x.begin());
        at = (at + (size_t) n) % input.size();
        speaker.processBlock (x.data(), n);
        benchmark::DoNotOptimize (x.data());
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) n * (double) state.iterations() * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Oversampler)->ArgNames ({ "stages", "apart" })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })->Args ({ 2, 1 });
BENCHMARK (BM_SpeakerDrive)->ArgName ("factor")->Arg (2)->Arg (4);
