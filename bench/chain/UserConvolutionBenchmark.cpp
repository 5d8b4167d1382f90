// Real-time factor of the user impulse-response convolution (two channels, the
// engine the chain uses) by response length and block size: what the length
// cap of a user response is derived from. The cost grows with the length in
// samples at the session rate, whatever the rate.
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
void BM_UserConvolution (benchmark::State& state)
{
    const int taps = (int) state.range (0);
    const int block = (int) state.range (1);
    const double rate = 48000.0;

    juce::dsp::Convolution engine { juce::dsp::Convolution::NonUniform { 256 } };
    engine.prepare ({ rate, (juce::uint32) block, 2 });
    juce::AudioBuffer<float> response (1, taps);
    juce::Random random (7);
    for (int i = 0; i < taps; ++i)
        response.setSample (0, i, (random.nextFloat() - 0.5f) * 0.01f);
    engine.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::no,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> buffer (2, block);
    const auto run = [&]
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        juce::dsp::AudioBlock<float> audio (buffer);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };
    // The response is built on the engine's background thread.
    for (int waited = 0; engine.getCurrentIRSize() != taps && waited < 20000; ++waited)
    {
        run();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < 64; ++i)
        run(); // past the cross-fade from the previous response

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["coreShareAt48k"] = benchmark::Counter ((double) block / rate * (double) state.iterations(),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_UserConvolution)->ArgsProduct ({ { 4096, 65536, 262144, 1048576 }, { 64, 512 } })->UseRealTime();
