// Cost per sample of the valve stages' shared pieces, each alone on a signal
// that works it as an overdriven amplifier does: a triode stage whose grid
// conducts on every peak (one stage, and two side by side), the supply's gain
// computer following a run, the tone stack and a section stepping, the triode
// curve over a run and the push-pull pair with its transformer. Each loop
// carries its own recursion, so a figure here is mostly that chain's length.
#include "amp/Biquad.h"
#include "amp/ToneStack.h"
#include "amp/Valve.h"
#include "amp/models/DiodeCurve.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/SagSupply.h"
#include "amp/models/ValveParts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// body (x, m) in place over a loud note in runs of m samples. Each run is
// refilled just before its body: a copy of the whole block at once goes
// through the library's long-copy path, which on some processors costs more
// than the curves measured here.
template <typename Body>
void inPlaceRuns (benchmark::State& state, float amplitude, int m, Body&& body)
{
    const auto in = loudNote (amplitude);
    std::vector<float> x ((size_t) block);
    for (auto _ : state)
    {
        for (int start = 0; start < block; start += m)
        {
            std::copy (in.begin() + start, in.begin() + start + m, x.begin() + start);
            body (x.data() + start, m);
        }
        benchmark::DoNotOptimize (x.data());
    }
    perSample (state);
}

void BM_SagSupplyDrive (benchmark::State& state)
{
    amp::SagSupply sag;
    sag.prepare (rate, { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f });
    inPlaceRuns (state, 0.9f, amp::SagSupply::runLength, [&sag] (float* x, int m)
    {
        benchmark::DoNotOptimize (sag.levels (m));
        sag.drive (x, m);
    });
}

// The supply's level ramp alone: one run's levels, as each run begins.
void BM_SagSupplyLevels (benchmark::State& state)
{
    amp::SagSupply sag;
    sag.prepare (rate, { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f });
    sag.sagDb = -3.0f;
    sag.sagSlopeDb = -0.001f;
    for (auto _ : state)
        for (int start = 0; start < block; start += amp::SagSupply::runLength)
            benchmark::DoNotOptimize (sag.levels (amp::SagSupply::runLength));
    perSample (state);
}

// The gain computer's targets alone over a loud note, in the supply's runs.
void BM_CompressorTargets (benchmark::State& state)
{
    amp::SagSupply sag;
    sag.prepare (rate, { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f });
    const auto in = loudNote (0.9f);
    amp::SagSupply::Targets t;
    for (auto _ : state)
        for (int start = 0; start < block; start += amp::SagSupply::runLength)
        {
            sag.targetsFor (in.data() + start, t, amp::SagSupply::runLength);
            benchmark::DoNotOptimize (t.data());
        }
    perSample (state);
}

// step (x) over a loud note, one sample after the other.
template <typename Step>
void stepping (benchmark::State& state, Step&& step)
{
    const auto in = loudNote (0.5f);
    std::vector<float> out ((size_t) block);
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
            out[(size_t) i] = step (in[(size_t) i]);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state);
}

void BM_ToneStackStep (benchmark::State& state)
{
    amp::ToneStack tone;
    tone.prepare (rate, amp::kStack2203);
    tone.setTargets (0.5f, 0.5f, 0.3f);
    tone.snap();
    tone.redesign();
    stepping (state, [&tone] (float x) { return (float) tone.step ((double) x); });
}

void BM_BiquadStep (benchmark::State& state)
{
    amp::Biquad section;
    amp::designSection (section, amp::Biquad::HighPass, rate, 120.0, -3.0);
    stepping (state, [&section] (float x) { return amp::run (section, x); });
}

void BM_TubeRun (benchmark::State& state)
{
    const auto& curve = amp::triodeCurve();
    inPlaceRuns (state, 3.0f, 64, [&curve] (float* x, int m) { amp::tubeRun (curve, x, m); });
}

void BM_PushPullBlock (benchmark::State& state)
{
    amp::PushPullStage power;
    power.prepare ({ -0.3f, 0.05f, 0.6f }, rate);
    inPlaceRuns (state, 4.0f, 64, [&power] (float* x, int m) { power.processBlock (x, m); });
}

// The speaker over a loud note in the sub-blocks a valve amplifier plays.
void BM_SpeakerBlock (benchmark::State& state)
{
    amp::SpeakerDrive speaker;
    speaker.prepare (rate);
    speaker.followCabinet (1);
    inPlaceRuns (state, 1.5f, 64, [&speaker] (float* x, int m) { speaker.processBlock (x, m); });
}

// The diode clipper's curve over the supply's runs.
void BM_DiodeCurveRun (benchmark::State& state)
{
    const auto& curve = amp::diodeCurve();
    inPlaceRuns (state, 6.0f, amp::SagSupply::runLength, [&curve] (float* x, int m) { curve.run (x, m); });
}

// The triode curve over the runs of a sagging stage: both arguments of a
// supply's run of samples.
void BM_TubeRunShort (benchmark::State& state)
{
    const auto& curve = amp::triodeCurve();
    inPlaceRuns (state, 3.0f, 2 * amp::SagSupply::runLength, [&curve] (float* x, int m) { amp::tubeRun (curve, x, m); });
}
} // namespace

BENCHMARK (BM_TriodeRunFrom);
BENCHMARK (BM_VintageTriodesRunTwo);
BENCHMARK (BM_SagSupplyDrive);
BENCHMARK (BM_SagSupplyLevels);
BENCHMARK (BM_CompressorTargets);
BENCHMARK (BM_ToneStackStep);
BENCHMARK (BM_BiquadStep);
BENCHMARK (BM_TubeRun);
BENCHMARK (BM_PushPullBlock);
BENCHMARK (BM_SpeakerBlock);
BENCHMARK (BM_DiodeCurveRun);
BENCHMARK (BM_TubeRunShort);
