// What each of the 14 circuit amplifiers costs, alone at the host rate (1x,
// 48 kHz, 128-sample blocks) and as the amplifier of the whole chain at High
// (4x) with the factory settings otherwise. "rtf" is audio
// seconds per CPU second, "core_pct" the share of one core that playing in
// real time takes.
#include "amp/AmpRegistry.h"
#include "amp/models/JubileeModel.h"
#include "bench/chain/ChainPlay.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 128;

using chainbench::setParam;
using chainbench::setRealTimeCounters;

// A plucked-string-like tone: a decaying 110 Hz tone with overtones, restarted
// every block so that every iteration plays the same attack.
std::vector<float> pluck (int n, double rate, float peak)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double w = 2.0 * juce::MathConstants<double>::pi * 110.0 * t;
        x[(size_t) i] = peak * (float) ((std::sin (w) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w)) / 1.75);
    }
    return x;
}

void BM_CircuitAmp (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto model = amp::ampFactories()[(size_t) state.range (0)]();
    model->prepare (hostRate, hostBlock);
    state.SetLabel (model->id());

    // Long enough that the sag and the envelopes settle over the run.
    const auto source = pluck (hostBlock * 64, hostRate, 0.5f);
    std::vector<float> left ((size_t) hostBlock), right ((size_t) hostBlock);
    size_t offset = 0;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + (std::ptrdiff_t) offset, hostBlock, left.begin());
        offset = (offset + hostBlock) % source.size();
        if (model->isStereo())
            model->processStereo (left.data(), right.data(), hostBlock);
        else
            model->process (left.data(), hostBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTimeCounters (state, (double) state.iterations() * hostBlock / hostRate);
}

// The default amplifier on both channels in dual mono: two amplifiers, each
// on its own signal, stepped side by side as the chain runs them. Against
// twice BM_CircuitAmp's default amplifier this shows what stepping them
// together saves.
void BM_SilverDualMono (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    amp::JubileeModel left, right;
    for (auto* m : { &left, &right })
        m->prepare (hostRate, hostBlock);

    const auto source = pluck (hostBlock * 64, hostRate, 0.5f);
    const auto other = pluck (hostBlock * 64, hostRate, 0.3f);
    std::vector<float> l ((size_t) hostBlock), r ((size_t) hostBlock);
    size_t offset = 0;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + (std::ptrdiff_t) offset, hostBlock, l.begin());
        std::copy_n (other.begin() + (std::ptrdiff_t) ((offset + source.size() / 2) % source.size()), hostBlock, r.begin());
        offset = (offset + hostBlock) % source.size();
        amp::JubileeModel::processPair (left, l.data(), right, r.data(), hostBlock);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    setRealTimeCounters (state, (double) state.iterations() * hostBlock / hostRate);
}

void BM_AmpInChain (benchmark::State& state)
{
    const int position = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    GrivoProcessor p;
    p.quality = 2;
    setParam (p, "amp", (float) position);
    p.prepareToPlay (hostRate, hostBlock);
    state.SetLabel (amp::ampFactories()[(size_t) position]()->id());

    chainbench::playTestTone (state, p, hostRate, hostBlock);
}
} // namespace

// Positions 0 to 13 are the circuit amplifiers; 14 is the capture amplifier.
BENCHMARK (BM_CircuitAmp)->DenseRange (0, 13)->ArgName ("amp");
BENCHMARK (BM_SilverDualMono);
BENCHMARK (BM_AmpInChain)->DenseRange (0, 13)->ArgName ("amp")->Unit (benchmark::kMicrosecond);
