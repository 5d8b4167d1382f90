// The cabinet engine against a plain convolution in double precision: the
// transform library, the partitioning and the one- or two-channel blocks that
// mono and stereo playing hand it must leave the response exactly as made.
#include "amp/cabinet/CabinetConvolution.h"
#include "amp/cabinet/CabinetIR.h"

#include "support/ConvolutionReference.h"
#include "support/nam/NoAllocation.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using testsupport::directConvolution;
using testsupport::noise;
using testsupport::relativeError;

// Hands `left` and `right` (or the left alone when `right` is null) to the
// engine in calls whose sizes cycle through `pattern`.
void processInCalls (amp::CabinetConvolver& engine, std::vector<float>& left, std::vector<float>* right,
                     const std::vector<int>& pattern)
{
    size_t call = 0;
    for (int start = 0; start < (int) left.size();)
    {
        const int n = std::min (pattern[call++ % pattern.size()], (int) left.size() - start);
        engine.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
        start += n;
    }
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
        { 96000, 2, 256, 2 }, { 96000, 9, 32, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, cabinet " + juce::String (c.type) + ", block " + juce::String (c.block)
                      + ", " + juce::String (c.channels) + " channel(s)");
        const auto response = amp::makeCabinetIR (c.type, c.rate);
        amp::CabinetConvolver engine;
        engine.prepare (response, c.block);
        ASSERT_EQ (engine.getResponseLength(), (int) response.size());

        const int frames = 3 * (int) response.size() + 77;
        std::vector<std::vector<float>> input ((size_t) c.channels, std::vector<float> ((size_t) frames));
        juce::Random random (5);
        for (auto& channel : input)
            for (auto& s : channel)
                s = random.nextFloat() - 0.5f;
        std::vector<std::vector<float>> output = input;
        for (int start = 0; start < frames; start += c.block)
        {
            const int n = std::min (c.block, frames - start);
            engine.process (output[0].data() + start, c.channels == 2 ? output[1].data() + start : nullptr, n);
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

// Responses shorter than a partition, of whole partitions and one tap past
// them, with and without a second stage of longer partitions, in calls that
// fill the partitions one sample at a time, whole, in odd
// sizes that straddle their boundaries, longer than a partition, or all of
// these mixed: every sample of both channels is the full convolution at once.
TEST (CabinetConvolver, MatchesDirectConvolutionForAnyResponseLengthAndCallPattern)
{
    const struct
    {
        int block, partition, length;
    } shapes[] = {
        { 64, 64, 1 },    { 64, 64, 37 },   { 64, 64, 64 },  { 64, 64, 65 },   { 64, 64, 192 },
        { 64, 64, 193 },  { 32, 32, 1024 }, { 100, 100, 257 }, // the block of 100 is partitioned as it is
        { 97, 128, 300 }, // ... a block of 97 in powers of two
        // Short partitions play the first 128 taps, the rest plays in
        // partitions of 128: one tap, one partition and more past them.
        { 32, 32, 129 },  { 32, 32, 256 },  { 32, 32, 257 }, { 16, 16, 700 }, { 25, 25, 400 },
    };
    // Short partitions' first taps run as products in the fastest vector form
    // the processor has; the baseline form runs them too.
    struct BaselineProducts
    {
        explicit BaselineProducts (bool on) { amp::CabinetConvolver::baselineProductsOnly = on; }
        ~BaselineProducts() { amp::CabinetConvolver::baselineProductsOnly = false; }
    };
    for (const bool baseline : { false, true })
    for (const auto& shape : shapes)
    {
        if (baseline && 4 * shape.partition > 128)
            continue;
        const BaselineProducts form (baseline);
        SCOPED_TRACE (baseline ? "baseline products" : "fastest products");
        const int b = shape.block;
        const std::vector<std::vector<int>> patterns = {
            { 1 }, { b }, { 7, 13, 29 }, { b - 1 }, { b, 1, b - 1, 3, b / 2, 2 * b + 5, b },
        };
        const auto response = noise (shape.length, (unsigned) shape.length, 4.0f / (float) shape.length);
        amp::CabinetConvolver engine;
        engine.prepare (response, b);
        ASSERT_EQ (engine.getPartitionSize(), shape.partition) << "block " << b;
        ASSERT_EQ (engine.getResponseLength(), shape.length);
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            SCOPED_TRACE ("block " + std::to_string (b) + ", " + std::to_string (shape.length) + " taps, pattern " + std::to_string (p));
            engine.reset();
            const int frames = 3 * shape.length + 5 * b + 11;
            const auto inLeft = noise (frames, 11), inRight = noise (frames, 12);
            auto left = inLeft, right = inRight;
            processInCalls (engine, left, &right, patterns[p]);
            EXPECT_LT (relativeError (left, inLeft, response), 1.0e-5);
            EXPECT_LT (relativeError (right, inRight, response), 1.0e-5);
        }
    }
}

// reset() forgets the past: after it silence plays as exact zeros and an
// impulse gives back the response. A right channel left out of some calls
// (mono playing) stands still and goes on from where it stood, whatever the
// left one did meanwhile.
TEST (CabinetConvolver, ResetSilencesAndALeftOutRightChannelStandsStill)
{
    // Partitions of 64, and of 32 with the later taps in a second stage.
    for (const int block : { 64, 32 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto response = noise (300, 3, 0.01f);
        amp::CabinetConvolver engine;
        engine.prepare (response, block);

        auto left = noise (1000, 4), right = noise (1000, 5);
        processInCalls (engine, left, &right, { 50 });
        engine.reset();
        std::vector<float> silence (700, 0.0f), alsoSilence (700, 0.0f);
        processInCalls (engine, silence, &alsoSilence, { 50 });
        EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; }));
        EXPECT_TRUE (std::all_of (alsoSilence.begin(), alsoSilence.end(), [] (float s) { return s == 0.0f; }));

        engine.reset();
        std::vector<float> impulse (400, 0.0f);
        impulse[0] = 1.0f;
        processInCalls (engine, impulse, nullptr, { 50 });
        for (size_t i = 0; i < impulse.size(); ++i)
            ASSERT_NEAR (impulse[i], i < response.size() ? response[i] : 0.0f, 1.0e-6f) << i;

        // Right: 300 samples with the left, 500 of the left alone, 600 with the
        // left again; its output is the convolution of its own 900 samples.
        engine.reset();
        const auto inRight = noise (900, 6);
        auto both = noise (300, 7), leftAlone = noise (500, 8), bothAgain = noise (600, 9);
        std::vector<float> rightFirst (inRight.begin(), inRight.begin() + 300), rightThen (inRight.begin() + 300, inRight.end());
        processInCalls (engine, both, &rightFirst, { 45 });
        processInCalls (engine, leftAlone, nullptr, { 45 });
        processInCalls (engine, bothAgain, &rightThen, { 45 });
        rightFirst.insert (rightFirst.end(), rightThen.begin(), rightThen.end());
        EXPECT_LT (relativeError (rightFirst, inRight, response), 1.0e-5);
    }
}

// Also with the second stage of longer partitions that blocks of 32 bring.
TEST (CabinetConvolver, ProcessAllocatesNothing)
{
    for (const int block : { 128, 32 })
    {
        amp::CabinetConvolver engine;
        engine.prepare (noise (1024, 1, 0.005f), block);
        auto left = noise (512, 2), right = noise (512, 3);
        const std::vector<int> mixed { block, 1, 77, block - 1, block }, uneven { 5, block };
        namtest::NoAllocationScope scope;
        processInCalls (engine, left, &right, mixed);
        processInCalls (engine, left, nullptr, uneven);
        engine.reset();
        EXPECT_EQ (scope.allocations(), 0) << "block " << block;
    }
}
