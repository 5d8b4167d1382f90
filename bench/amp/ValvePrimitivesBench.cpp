// Cost per sample of the valve stages' shared pieces, each alone on a signal
// that works it as an overdriven amplifier does: a triode stage whose grid
// conducts on every peak (one stage, and two side by side), the supply's gain
// computer following a run, the tone stack and a section stepping, the triode
// curve over a run and the push-pull pair with its transformer. Each loop
// carries its own recursion, so a figure here is mostly that chain's length.
#include "amp/Biquad.h"
#include "amp/ToneStack.h"
#include "amp/Valve.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/SagSupply.h"
#include "amp/models/ValveParts.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int block = 1024;
constexpr double rate = 192000.0;

// A loud low note: every peak drives a stage well past its grid's onset.
std::vector<float> loudNote (float amplitude)
{
    std::vector<float> x ((size_t) block);
    for (int i = 0; i < block; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * 220.0 * i / rate);
    return x;
}

void perSample (benchmark::State& state)
{
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TriodeRunFrom (benchmark::State& state)
{
    const auto in = loudNote (3.0f);
    std::vector<float> out ((size_t) block);
    amp::BiasShift stage;
    stage.prepare (rate);
    for (auto _ : state)
    {
        for (int start = 0; start < block; start += 64)
        {
            const float* src = in.data() + start;
            amp::highgain::triodeRunFrom (stage, out.data() + start, 64, [src] (int i) { return src[i] * 1.9953f / 0.97f; });
        }
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state);
}

void BM_VintageTriodesRunTwo (benchmark::State& state)
{
    const auto in = loudNote (3.0f);
    std::vector<float> p ((size_t) block), q ((size_t) block);
    amp::BiasShift first, second;
    first.prepare (rate);
    second.prepare (rate);
    for (auto _ : state)
    {
        for (int start = 0; start < block; start += 64)
        {
            const float* src = in.data() + start;
            amp::vintageTriodesRunFrom (first, p.data() + start, second, q.data() + start, 64,
                                        [src] (int i, float& a, float& b)
                                        {
                                            a = src[i];
                                            b = 0.8f * src[i];
                                        });
        }
        benchmark::DoNotOptimize (p.data());
        benchmark::DoNotOptimize (q.data());
    }
    perSample (state);
}

void BM_SagSupplyDrive (benchmark::State& state)
{
    const auto in = loudNote (0.9f);
    std::vector<float> x ((size_t) block);
    amp::SagSupply sag;
    sag.prepare (rate, { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f });
    for (auto _ : state)
    {
        x = in;
        for (int start = 0; start < block; start += amp::SagSupply::runLength)
        {
            benchmark::DoNotOptimize (sag.levels (amp::SagSupply::runLength));
            sag.drive (x.data() + start, amp::SagSupply::runLength);
        }
        benchmark::DoNotOptimize (x.data());
    }
    perSample (state);
}

void BM_ToneStackStep (benchmark::State& state)
{
    const auto in = loudNote (0.5f);
    std::vector<float> out ((size_t) block);
    amp::ToneStack tone;
    tone.prepare (rate, amp::kStack2203);
    tone.setTargets (0.5f, 0.5f, 0.3f);
    tone.snap();
    tone.redesign();
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
            out[(size_t) i] = (float) tone.step ((double) in[(size_t) i]);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state);
}

void BM_BiquadStep (benchmark::State& state)
{
    const auto in = loudNote (0.5f);
    std::vector<float> out ((size_t) block);
    amp::Biquad section;
    amp::designSection (section, amp::Biquad::HighPass, rate, 120.0, -3.0);
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
            out[(size_t) i] = amp::run (section, in[(size_t) i]);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state);
}

void BM_TubeRun (benchmark::State& state)
{
    const auto in = loudNote (3.0f);
    std::vector<float> x ((size_t) block);
    const auto& curve = amp::triodeCurve();
    for (auto _ : state)
    {
        x = in;
        for (int start = 0; start < block; start += 64)
            amp::tubeRun (curve, x.data() + start, 64);
        benchmark::DoNotOptimize (x.data());
    }
    perSample (state);
}

void BM_PushPullBlock (benchmark::State& state)
{
    const auto in = loudNote (4.0f);
    std::vector<float> x ((size_t) block);
    amp::PushPullStage power;
    power.prepare ({ -0.3f, 0.05f, 0.6f }, rate);
    for (auto _ : state)
    {
        x = in;
        for (int start = 0; start < block; start += 64)
            power.processBlock (x.data() + start, 64);
        benchmark::DoNotOptimize (x.data());
    }
    perSample (state);
}
} // namespace

BENCHMARK (BM_TriodeRunFrom);
BENCHMARK (BM_VintageTriodesRunTwo);
BENCHMARK (BM_SagSupplyDrive);
BENCHMARK (BM_ToneStackStep);
BENCHMARK (BM_BiquadStep);
BENCHMARK (BM_TubeRun);
BENCHMARK (BM_PushPullBlock);
