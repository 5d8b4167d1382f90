// The cabinet engine against a plain convolution in double precision: the
// transform library, the partitioning and the one- or two-channel blocks that
// mono and stereo playing hand it must leave the response exactly as made.
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/CabinetIR.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t m = 0; m < h.size() && m <= n; ++m)
            y[n] += (double) h[m] * (double) x[n - m];
    return y;
}
} // namespace

TEST (CabinetConvolution, MatchesDirectConvolutionForEveryBlockSizeAndChannelCount)
{
    const struct
    {
        double rate;
        int type, block, channels;
    } cases[] = {
        { 48000, 0, 128, 1 }, { 48000, 0, 128, 2 }, { 48000, 10, 32, 1 }, { 48000, 4, 512, 2 },
        { 44100, 7, 100, 1 }, // a block that is no power of two
        { 96000, 2, 256, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, cabinet " + juce::String (c.type) + ", block " + juce::String (c.block)
                      + ", " + juce::String (c.channels) + " channel(s)");
        const auto response = amp::makeCabinetIR (c.type, c.rate);
        juce::dsp::ConvolutionMessageQueue loader;
        auto engine = amp::makeCabinetConvolution (loader);
        engine->prepare ({ c.rate, (juce::uint32) c.block, 2 });
        amp::loadCabinetResponse (*engine, response, c.rate);

        juce::AudioBuffer<float> buffer (c.channels, c.block);
        const auto process = [&] {
            juce::dsp::AudioBlock<float> audio (buffer);
            engine->process (juce::dsp::ProcessContextReplacing<float> (audio));
        };
        // The response is built on the loader's thread and swapped in by process.
        for (int waited = 0; engine->getCurrentIRSize() != (int) response.size() && waited < 20000; ++waited)
        {
            buffer.clear();
            process();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_EQ (engine->getCurrentIRSize(), (int) response.size());
        engine->reset(); // from silence, past the swap's cross-fade

        const int frames = 3 * (int) response.size() + 77;
        std::vector<std::vector<float>> input ((size_t) c.channels, std::vector<float> ((size_t) frames));
        juce::Random random (5);
        for (auto& channel : input)
            for (auto& s : channel)
                s = random.nextFloat() - 0.5f;
        std::vector<std::vector<float>> output ((size_t) c.channels, std::vector<float> ((size_t) frames));
        for (int start = 0; start < frames; start += c.block)
        {
            const int n = std::min (c.block, frames - start);
            buffer.setSize (c.channels, n, false, false, true);
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
            process();
            for (int ch = 0; ch < c.channels; ++ch)
                std::copy_n (buffer.getReadPointer (ch), n, output[(size_t) ch].data() + start);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto expected = directConvolution (input[(size_t) ch], response);
            double peak = 0.0, error = 0.0;
            for (int i = 0; i < frames; ++i)
            {
                peak = std::max (peak, std::abs (expected[(size_t) i]));
                error = std::max (error, std::abs (expected[(size_t) i] - (double) output[(size_t) ch][(size_t) i]));
            }
            EXPECT_GT (peak, 0.01);
            EXPECT_LT (error, 1.0e-5 * peak) << "channel " << ch; // below -100 dB of the peak
        }
    }
}
