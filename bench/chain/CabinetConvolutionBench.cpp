// Share of one core that the convolution of a built-in cabinet's response
// takes per channel, at 48 kHz, by host block size: the engine and response
// the chain uses. One channel is what mono playing convolves, two what dual
// mono and the stereo amplifier do.
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/CabinetIR.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
void BM_CabinetConvolution (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int channels = (int) state.range (1);
    const double rate = 48000.0;

    juce::dsp::ConvolutionMessageQueue loader;
    auto engine = amp::makeCabinetConvolution (loader);
    engine->prepare ({ rate, (juce::uint32) block, 2 });
    const auto response = amp::makeCabinetIR (0, rate);
    amp::loadCabinetResponse (*engine, response, rate);

    juce::AudioBuffer<float> input (channels, block), buffer (channels, block);
    juce::Random random (3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);
    const auto run = [&]
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input, c, 0, block);
        juce::dsp::AudioBlock<float> audio (buffer);
        engine->process (juce::dsp::ProcessContextReplacing<float> (audio));
    };
    // The response is built on the loader's thread.
    for (int waited = 0; engine->getCurrentIRSize() != (int) response.size() && waited < 20000; ++waited)
    {
        run();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < 64; ++i)
        run(); // past the cross-fade from the engine's first response

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) block / rate * (double) state.iterations();
    // Percent of a core per channel: CPU time over audio time, per channel.
    state.counters["corePctPerChannel"] = benchmark::Counter (audioSeconds * (double) channels / 100.0,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_CabinetConvolution)->ArgNames ({ "block", "channels" })->ArgsProduct ({ { 32, 64, 128, 512 }, { 1, 2 } });
