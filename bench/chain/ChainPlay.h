// What the chain benchmarks share: setting a parameter as a host would, and
// playing the prepared chain over blocks of a two-channel test tone.
#pragma once

#include "processor/GrivoProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace chainbench
{
inline void setParam (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// "rtf": audio seconds per CPU second; "core_pct": the share of one core
// that playing in real time takes.
inline void setRealTimeCounters (benchmark::State& state, double audioSeconds)
{
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Blocks of a 110 Hz tone on the left and a slightly detuned one on the
// right, each block the same, through the chain for as long as the benchmark
// runs; then the real-time counters.
inline void playTestTone (benchmark::State& state, GrivoProcessor& p, double rate, int block)
{
    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    for (int i = 0; i < block; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate;
        input.setSample (0, i, 0.3f * (float) std::sin (phase));
        input.setSample (1, i, 0.3f * (float) std::sin (phase * 1.01));
    }
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealTimeCounters (state, (double) block / rate * (double) state.iterations());
}
} // namespace chainbench
