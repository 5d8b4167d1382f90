// Real-time factor of the user impulse-response convolution (two channels) by
// response length and block size: what the length cap of a user response is
// derived from. The cost grows with the length in samples at the session
// rate, whatever the rate.
//
// BM_UserConvolution is the engine the chain plays; BM_UserConvolutionPartition
// the same partitioned convolution with other partition floors, which is how
// the floor was chosen; BM_FrameworkConvolution the framework's non-uniform
// convolution (a head of 256) that the chain used before, for comparison.
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/UserConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> randomResponse (int taps)
{
    juce::AudioBuffer<float> response (1, taps);
    juce::Random random (7);
    for (int i = 0; i < taps; ++i)
        response.setSample (0, i, (random.nextFloat() - 0.5f) * 0.01f);
    return response;
}

template <typename Run>
void measure (benchmark::State& state, int block, Run&& run)
{
    for (auto _ : state)
        run();
    state.counters["rtf"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["coreShareAt48k"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Blocks of an impulse through an engine that convolves two channels in
// place with process (left, right, n).
template <typename Engine>
void measureInPlace (benchmark::State& state, int block, Engine& engine)
{
    juce::AudioBuffer<float> buffer (2, block);
    measure (state, block, [&]
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void BM_UserConvolution (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int block = (int) state.range (1);
    amp::UserConvolution engine;
    engine.loadImpulseResponse (randomResponse (taps), rate, false, false);
    engine.prepare (rate, block);
    measureInPlace (state, block, engine);
}

void BM_UserConvolutionPartition (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int block = (int) state.range (1);
    const auto response = randomResponse (taps);
    amp::CabinetConvolver engine;
    engine.prepare (std::vector<float> (response.getReadPointer (0), response.getReadPointer (0) + taps), block,
                    (int) state.range (2));
    measureInPlace (state, block, engine);
}

void BM_FrameworkConvolution (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int block = (int) state.range (1);

    juce::dsp::Convolution engine { juce::dsp::Convolution::NonUniform { 256 } };
    engine.prepare ({ rate, (juce::uint32) block, 2 });
    engine.loadImpulseResponse (randomResponse (taps), rate, juce::dsp::Convolution::Stereo::no,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> buffer (2, block);
    const auto run = [&]
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        juce::dsp::AudioBlock<float> audio (buffer);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };
    // The response is built on the engine's background thread.
    for (int waited = 0; engine.getCurrentIRSize() != taps && waited < 20000; ++waited)
    {
        run();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < 64; ++i)
        run(); // past the cross-fade from the previous response
    measure (state, block, run);
}
} // namespace

BENCHMARK (BM_UserConvolution)->ArgsProduct ({ { 4096, 65536, 93000, 262144 }, { 32, 64, 128, 512 } })->UseRealTime();
BENCHMARK (BM_UserConvolutionPartition)->ArgsProduct ({ { 4096, 93000 }, { 32, 64, 512 }, { 1, 256, 512, 1024, 2048 } })->UseRealTime();
BENCHMARK (BM_FrameworkConvolution)->ArgsProduct ({ { 4096, 65536, 93000, 262144 }, { 32, 64, 128, 512 } })->UseRealTime();
