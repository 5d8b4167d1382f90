/*
 * Checks a model that convolves its input with impulse responses and adds a bias, from config
 * parsing and engine choice to audio output. The comparison tests share one path: a shape and a
 * seed give a document, makeLinear builds a model from such a document's weights, Reset sizes it,
 * and its block-wise output is held against a reference convolution of the same document. Other
 * tests pin the FFT partition layout, allocation-free processing, resampling and the state left by
 * a failed Reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/Linear.h"
#include "nam/LinearFft.h"
#include "nam/get_dsp.h"
#include "nam/registry.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

using namtest::LinearShape;
using namtest::Signal;

namespace
{
using namtest::messageOf;

// The largest entry is 256, so a model driven with this list must first be sized for at least 256
// frames, as the Reset calls that go with it do.
const std::vector<int> kBlocks { 1, 7, 64, 256, 33, 255, 3, 128 };

// Calls the constructor directly instead of get_dsp, so tests hold a Linear with its concrete
// type. A caller that also builds a document for the reference must pass the same shape and seed,
// or the two sides use different weights.
std::unique_ptr<nam::Linear> makeLinear (const LinearShape& shape, std::uint32_t seed, double rate = 48000.0)
{
    auto doc = namtest::linearDocument (shape, seed, rate);
    auto w = doc["weights"].get<std::vector<float>>();
    // A shape that names no engine gets Auto here, which then chooses by response length; it does
    // not go through the parser.
    const auto impl = shape.implementation.empty() ? nam::LinearImplementation::Auto : nam::linear::parse_implementation (shape.implementation);
    return std::make_unique<nam::Linear> (shape.in_channels, shape.out_channels, shape.receptive_field, shape.bias, w, rate, impl);
}

// Bounds how large an output can get while the input stays within -1 to 1. The FFT tests scale
// their tolerance by it, since rounding error grows with the size of the summed terms.
double sumAbs (const std::vector<float>& v)
{
    double s = 0.0;
    for (float x : v)
        s += std::abs (x);
    return s;
}

// What an impulse at `phase` into every input must give: the bias, then the
// responses themselves, undelayed.
Signal impulseResponseOf (const LinearShape& s, const std::vector<float>& w, std::size_t phase, std::size_t frames)
{
    const int rf = s.receptive_field, in = s.in_channels, out = s.out_channels;
    // Number of separate responses stored in `w`. Equal channel counts share one, while 1 to 3 or
    // 3 to 1 stores three, laid end to end with `rf` taps each and followed by the biases.
    const int t = in == out ? 1 : std::max (in, out);
    Signal y (std::size_t (out), std::vector<float> (frames, 0.0f));
    std::vector<std::vector<double>> acc (std::size_t (out), std::vector<double> (frames, 0.0));
    // Each output starts at its bias, found after the `rf * t` taps: one shared value when channel
    // counts are equal, otherwise one per output. For 1 to 3 with 100 taps the biases are w[300]
    // to w[302].
    for (int c = 0; c < out; ++c)
        if (s.bias)
            std::fill (acc[std::size_t (c)].begin(), acc[std::size_t (c)].end(), double (w[std::size_t (rf * t + (in == out ? 0 : c))]));
    // `k` counts outputs when there is one input, inputs when there is one output, and channels
    // when the counts match. With a single output the responses add up in channel 0. Taps that
    // would fall past `frames` are dropped.
    for (int k = 0; k < std::max (in, out); ++k)
        for (int m = 0; m < rf && phase + std::size_t (m) < frames; ++m)
            acc[std::size_t (out == 1 ? 0 : k)][phase + std::size_t (m)] += w[std::size_t ((t == 1 ? 0 : k) * rf + m)];
    for (int c = 0; c < out; ++c)
        for (std::size_t n = 0; n < frames; ++n)
            y[std::size_t (c)][n] = float (acc[std::size_t (c)][n]);
    return y;
}


} // namespace

TEST (LinearConfig, EngineNamesInAnyCaseAndUnknownNamesQuoted)
{
    using I = nam::LinearImplementation;
    const struct
    {
        const char* name;
        I engine;
    } accepted[] = { { "auto", I::Auto }, { "Direct", I::Direct }, { "LEGACY", I::Direct }, { "old", I::Direct },
                     { "fft", I::FFT }, { "partitioned_fft", I::FFT }, { "Partitioned-FFT", I::FFT } };
    for (const auto& c : accepted)
        EXPECT_EQ (nam::linear::parse_implementation (c.name), c.engine) << c.name;

    EXPECT_EQ (messageOf ([] { nam::linear::parse_implementation (""); }), "Unsupported Linear implementation: ");
    EXPECT_EQ (messageOf ([] { nam::linear::parse_implementation ("fft "); }), "Unsupported Linear implementation: fft ");
    EXPECT_EQ (messageOf ([] { nam::linear::implementation_to_string (static_cast<nam::LinearImplementation> (3)); }),
               "Unsupported Linear implementation enum");
    EXPECT_EQ (nam::linear::implementation_to_string (I::FFT), "fft");
}

TEST (LinearConfig, DispatchTableRows)
{
    // 1024 and 1025 sit on either side of the switch from Direct to FFT. The INT_MAX row checks
    // that selection copes with the longest length an int can hold.
    const struct
    {
        int rf;
        nam::LinearImplementation engine;
        // Smallest and largest partition block. TierLayouts shows the effect: { 64, 4096 } for
        // 48000 taps gives blocks that double from 64 up to 4096.
        std::pair<int, int> plan;
    } rows[] = {
        { 1024, nam::LinearImplementation::Direct, { 128, 256 } }, { 1025, nam::LinearImplementation::FFT, { 128, 512 } },
        { 2048, nam::LinearImplementation::FFT, { 128, 512 } },    { 4096, nam::LinearImplementation::FFT, { 128, 1024 } },
        { 8192, nam::LinearImplementation::FFT, { 128, 2048 } },   { 48000, nam::LinearImplementation::FFT, { 64, 4096 } },
        { 240000, nam::LinearImplementation::FFT, { 64, 8192 } },  { 240001, nam::LinearImplementation::FFT, { 64, 8192 } },
        { INT_MAX, nam::LinearImplementation::FFT, { 64, 8192 } },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (nam::linear::select_implementation (r.rf), r.engine) << r.rf;
        EXPECT_EQ (nam::linear::select_fft_plan (r.rf), r.plan) << r.rf;
    }
}

TEST (LinearConfig, DocumentKeysDefaultsAndErrors)
{
    auto c = nam::linear::parse_config_json ({ { "receptive_field", 12 }, { "bias", true } });
    EXPECT_EQ (c.receptive_field, 12);
    EXPECT_EQ (c.in_channels, 1);
    EXPECT_EQ (c.out_channels, 1);
    EXPECT_EQ (c.implementation, nam::LinearImplementation::Auto);

    // A negative or fractional length must be refused, not rounded or clamped. JSON type errors
    // carry the library's own prefix, so only a fragment of each message is compared.
    const struct
    {
        nlohmann::json config;
        std::string fragment;
    } bad[] = {
        { nlohmann::json::array(), "cannot use operator[] with a string argument with array" },
        { { { "bias", true } }, "receptive_field" },
        { { { "receptive_field", 4 } }, "bias" },
        { { { "receptive_field", -1 }, { "bias", true } }, "receptive_field" },
        { { { "receptive_field", 3.5 }, { "bias", true } }, "receptive_field" },
        { { { "receptive_field", "4" }, { "bias", true } }, "type must be number, but is string" },
        { { { "receptive_field", 4 }, { "bias", 1 } }, "type must be boolean, but is number" },
        { { { "receptive_field", 4 }, { "bias", true }, { "implementation", 2 } }, "type must be string, but is number" },
        { { { "receptive_field", 4 }, { "bias", true }, { "implementation", "fast" } }, "Unsupported Linear implementation: fast" },
    };
    for (const auto& b : bad)
        EXPECT_NE (messageOf ([&] { nam::linear::parse_config_json (b.config); }).find (b.fragment), std::string::npos)
            << b.config.dump() << " -> " << messageOf ([&] { nam::linear::parse_config_json (b.config); });
}

TEST (LinearModel, ChannelLayoutsNeedExactWeightCounts)
{
    const struct
    {
        int in, out;
        bool bias;
        long long count; // for rf 5
    } layouts[] = { { 1, 1, true, 6 }, { 2, 2, true, 6 }, { 2, 2, false, 5 }, { 1, 3, true, 18 }, { 3, 1, true, 16 } };
    for (const auto& l : layouts)
    {
        const LinearShape shape { 5, l.bias, l.in, l.out, "" };
        ASSERT_EQ (namtest::linearWeightCount (shape), l.count);
        auto doc = namtest::linearDocument (shape, 3);
        auto model = nam::get_dsp (doc);
        EXPECT_EQ (model->NumInputChannels(), l.in);
        EXPECT_EQ (model->NumOutputChannels(), l.out);
        for (const auto& broken : { namtest::withOneWeightMore (doc), namtest::withOneWeightLess (doc) })
            EXPECT_EQ (messageOf ([&] { nam::get_dsp (broken); }),
                       "Linear parameter count does not match impulse responses and output biases");
    }
    EXPECT_EQ (messageOf ([] { nam::Linear (2, 3, 4, true, std::vector<float> (13), 48000, nam::LinearImplementation::Auto); }),
               "Linear requires equal channel counts or one input/output channel");
    EXPECT_EQ (messageOf ([] { nam::Linear (0, 1, 4, false, std::vector<float> (4), 48000, nam::LinearImplementation::Auto); }),
               "Channel counts must be positive");
}

TEST (LinearModel, HugeReceptiveFieldIsRefusedBeforeAnyHistoryIsAllocated)
{
    // 32 x rf would overflow int; the document must fail on its weight count
    // (or size) rather than try to reserve gigabytes.
    nlohmann::json doc = namtest::document ("Linear", { { "receptive_field", 100000000 }, { "bias", false } }, { 0.5f });
    EXPECT_EQ (messageOf ([&] { nam::get_dsp (doc); }), "Linear parameter count does not match impulse responses and output biases");
    // Here the weight count is right, since 4 to 4 shares one response of 2^20 taps and has no
    // bias. The refusal must therefore have another cause than a count mismatch.
    EXPECT_THROW (nam::Linear (4, 4, (1 << 20), false, std::vector<float> (1 << 20), 48000, nam::LinearImplementation::Auto),
                  std::runtime_error);
}

TEST (LinearModel, DirectEngineMatchesReferenceForEveryLayoutAndBlockSequence)
{
    // Each shape has to land on the direct engine: 1024 is the longest response Auto leaves there.
    // The 3000 input frames run well past that, so the last taps come into use too.
    const LinearShape shapes[] = { { 300, true, 1, 1, "" }, { 64, true, 2, 2, "" }, { 100, true, 1, 3, "direct" },
                                   { 100, false, 3, 1, "" }, { 1024, true, 1, 1, "" } };
    for (const auto& shape : shapes)
    {
        auto model = makeLinear (shape, 11);
        ASSERT_EQ (model->GetImplementation(), nam::LinearImplementation::Direct);
        model->Reset (48000, 256);
        const auto input = namtest::seededInput (shape.in_channels, 3000, 5);
        const auto doc = namtest::linearDocument (shape, 11);
        const auto expected = namtest::referenceOutput (doc, input);
        EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, kBlocks), expected), 1e-5)
            << shape.receptive_field << " " << shape.in_channels << "->" << shape.out_channels;
    }
}

TEST (LinearModel, ZeroTapsGiveExactlyTheBias)
{
    for (bool bias : { false, true })
    {
        std::vector<float> w (16, 0.0f);
        if (bias)
            w.push_back (0.25f);
        nam::Linear model (1, 1, 16, bias, w, 48000, nam::LinearImplementation::Auto);
        model.Reset (48000, 64);
        const auto out = namtest::processInBlocks (model, namtest::seededInput (1, 200, 1), { 64 });
        for (float v : out[0])
            ASSERT_EQ (v, bias ? 0.25f : 0.0f);
    }
}

// Every row of the dispatch table, through the FFT engine, against the plain
// convolution: random input (all taps a random input can reach) and impulses
// at two block phases (the whole response, every tier of a long one).
TEST (LinearFft, MatchesDirectConvolutionForEveryDispatchRow)
{
    const struct
    {
        LinearShape shape;
        // Short random input reaches only the first taps of the long rows: 3000 frames touch taps
        // 0 to 2999 of the 48000. The impulse runs below cover the rest.
        std::size_t randomFrames;
    } rows[] = {
        { { 100, true, 1, 1, "fft" }, 2000 },   // shorter than the first partition: head only
        { { 500, true, 1, 1, "fft" }, 2000 },   // first row's plan, one tier
        { { 1024, false, 2, 2, "fft" }, 3000 }, // first row, two channels
        { { 2000, true, 1, 3, "" }, 4000 },     // second row
        { { 4096, true, 3, 1, "" }, 6000 },
        { { 8192, true, 1, 1, "" }, 10000 },
        { { 48000, false, 1, 1, "" }, 3000 },
        { { 240001, false, 1, 1, "" }, 1500 },
    };
    for (const auto& row : rows)
    {
        const auto& shape = row.shape;
        SCOPED_TRACE (shape.receptive_field);
        const auto doc = namtest::linearDocument (shape, 21);
        auto model = makeLinear (shape, 21);
        ASSERT_EQ (model->GetImplementation(), nam::LinearImplementation::FFT);
        model->Reset (48000, 256);
        const auto w = doc["weights"].get<std::vector<float>>();
        // Absolute error grows with output level, so the limit does too: weights whose magnitudes
        // sum to 9 allow 2e-6 x 10 = 2e-5. The added 1 keeps the limit above zero for tiny
        // weights.
        const double tolerance = 2e-6 * (1.0 + sumAbs (w));

        const auto input = namtest::seededInput (shape.in_channels, row.randomFrames, 9);
        EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, kBlocks), namtest::referenceOutput (doc, input)), tolerance);

        // Impulses: the response must come out whole and undelayed.
        for (std::size_t phase : { std::size_t (0), std::size_t (77) })
        {
            // Clears the history of the previous run, whose tail would otherwise be added to the
            // impulse response.
            model->prewarm();
            // Holds the whole response after `phase` plus 300 frames more, where only the bias may
            // remain.
            Signal impulse (std::size_t (shape.in_channels), std::vector<float> (phase + std::size_t (shape.receptive_field) + 300, 0.0f));
            for (auto& ch : impulse)
                ch[phase] = 1.0f;
            const auto out = namtest::processInBlocks (*model, impulse, kBlocks);
            const Signal expected = impulseResponseOf (shape, w, phase, impulse[0].size());
            EXPECT_LT (namtest::maxAbsDifference (out, expected), tolerance) << "phase " << phase;
        }
    }
}

// A first-tier block that one call holds whole takes its head through the
// transform, any other through dot products; the head of each block reaches
// into the next, so every way of switching between the two must still give
// the plain convolution. Rows: host block patterns, steady and mixed.
TEST (LinearFft, WholeAndSplitBlocksInAnyOrderMatchDirectConvolution)
{
    // The shapes below use a first block of 128 frames. The fourth row then runs as 64 + 64 split,
    // two whole blocks, and 64 frames that open block 384 to 511; the 192-frame call finishes that
    // block and holds the next, 512 to 639, whole.
    const struct
    {
        std::vector<int> blocks;
        const char* what;
    } patterns[] = {
        { { 64 }, "every block split" },
        { { 128 }, "every block whole" },
        { { 512 }, "several whole blocks per call" },
        { { 64, 64, 128, 128, 64, 192 }, "whole after split, split after whole" },
        { { 100, 156, 1, 127, 256, 3, 125 }, "calls across block boundaries" },
    };
    const LinearShape shapes[] = { { 8192, true, 1, 1, "" }, { 2000, false, 2, 2, "fft" }, { 600, true, 1, 2, "fft" } };
    for (const auto& shape : shapes)
    {
        const auto doc = namtest::linearDocument (shape, 5);
        const auto w = doc["weights"].get<std::vector<float>>();
        const double tolerance = 2e-6 * (1.0 + sumAbs (w));
        const auto input = namtest::seededInput (shape.in_channels, 6000, 12);
        const auto expected = namtest::referenceOutput (doc, input);
        for (const auto& pattern : patterns)
        {
            auto model = makeLinear (shape, 5);
            model->Reset (48000, 512);
            EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, pattern.blocks), expected), tolerance)
                << shape.receptive_field << " taps, " << pattern.what;
        }
    }
}

TEST (LinearFft, TierLayouts)
{
    // Head and tiers must cover the response without gaps: each tier ends at offset + block x
    // partitions, where the next one starts. For 2000 taps, 128 + 3 x 128 = 512, 512 + 2 x 256 =
    // 1024, and 1024 + 2 x 512 = 2048 reaches past the end. No offset is smaller than its block,
    // which leaves time for a block to fill before its result is due.
    const struct
    {
        LinearShape shape;
        // In these rows the ring is four times the larger of the head and the biggest block: 4 x
        // 100 = 400, 4 x 128 = 512, 4 x 4096 = 16384.
        int head, ring;
        std::vector<std::array<int, 3>> tiers; // offset, block, partitions
    } cases[] = {
        { { 100, false, 1, 1, "fft" }, 100, 400, {} },
        { { 500, false, 1, 1, "fft" }, 128, 512, { { 128, 128, 3 } } },
        { { 2000, false, 1, 1, "" }, 128, 2048, { { 128, 128, 3 }, { 512, 256, 2 }, { 1024, 512, 2 } } },
        { { 48000, false, 1, 1, "" }, 64, 16384,
          { { 64, 64, 3 }, { 256, 128, 2 }, { 512, 256, 2 }, { 1024, 512, 2 }, { 2048, 1024, 2 }, { 4096, 2048, 2 }, { 8192, 4096, 10 } } },
    };
    for (const auto& c : cases)
    {
        auto model = makeLinear (c.shape, 1);
        // There is no Reset before this: the layout exists as soon as the model is constructed.
        const auto* state = model->GetFFTState();
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->head_length, c.head);
        EXPECT_EQ (state->ring_size, c.ring);
        ASSERT_EQ (state->tiers.size(), c.tiers.size()) << c.shape.receptive_field;
        for (std::size_t i = 0; i < c.tiers.size(); ++i)
        {
            EXPECT_EQ (state->tiers[i].offset, c.tiers[i][0]);
            EXPECT_EQ (state->tiers[i].block_size, c.tiers[i][1]);
            EXPECT_EQ (state->tiers[i].partitions, c.tiers[i][2]);
        }
    }
}

TEST (LinearFft, ZeroLengthResponseGivesTheBiasWithoutARing)
{
    // With no taps the single weight is the bias. The FFT state still exists but keeps no history,
    // and processing must still write the bias to each frame.
    nam::Linear model (1, 1, 0, true, { 0.5f }, 48000, nam::LinearImplementation::FFT);
    model.Reset (48000, 32);
    EXPECT_EQ (model.GetFFTState()->ring_size, 0);
    const auto out = namtest::processInBlocks (model, namtest::seededInput (1, 100, 3), { 32, 1 });
    for (float v : out[0])
        ASSERT_EQ (v, 0.5f);
}

TEST (LinearFft, PrewarmReturnsToTheFreshState)
{
    const LinearShape shape { 3000, true, 1, 1, "" };
    const auto input = namtest::seededInput (1, 5000, 4);
    auto fresh = makeLinear (shape, 8);
    fresh->Reset (48000, 256);
    const auto expected = namtest::processInBlocks (*fresh, input, kBlocks);

    auto used = makeLinear (shape, 8);
    used->Reset (48000, 256);
    // Leaves other history behind and, as 4321 is odd, stops in the middle of a partition block.
    // prewarm has to reset that position as well as the stored samples.
    namtest::processInBlocks (*used, namtest::seededInput (1, 4321, 99), kBlocks);
    used->prewarm();
    // The limit is zero, not a small tolerance: a different block position would split the work
    // differently, and the rounding could show.
    EXPECT_EQ (namtest::maxAbsDifference (namtest::processInBlocks (*used, input, kBlocks), expected), 0.0);
}

TEST (LinearModel, ProcessAllocatesNothingInEitherEngine)
{
    // By length, 512 taps run on Direct and the other two shapes on FFT.
    for (const LinearShape& shape : { LinearShape { 512, true, 1, 1, "" }, LinearShape { 9000, true, 2, 2, "" }, LinearShape { 3000, true, 1, 3, "" } })
    {
        auto model = makeLinear (shape, 2);
        model->Reset (48000, 256);
        const auto input = namtest::seededInput (shape.in_channels, 20000, 1);
        Signal output (std::size_t (shape.out_channels), std::vector<float> (input[0].size()));
        std::vector<float*> in, out;
        for (auto& c : const_cast<Signal&> (input))
            in.push_back (c.data());
        for (auto& c : output)
            out.push_back (c.data());
        namtest::NoAllocationScope scope;
        // Stops once fewer than 256 frames are left, the largest entry in kBlocks, so no call runs
        // past the buffers. `pos` and the channel pointers must advance by the same entry, so `k`
        // is raised last.
        for (std::size_t pos = 0, k = 0; pos + 256 <= input[0].size(); pos += std::size_t (kBlocks[k % kBlocks.size()]), ++k)
        {
            model->process (in.data(), out.data(), kBlocks[k % kBlocks.size()]);
            for (auto& p : in)
                p += kBlocks[k % kBlocks.size()];
            for (auto& p : out)
                p += kBlocks[k % kBlocks.size()];
        }
        EXPECT_EQ (scope.allocations(), 0) << shape.receptive_field;
    }
}

TEST (LinearModel, ResamplingFollowsTheProcessingRate)
{
    {
        nam::Linear model (1, 1, 1, false, { 1.0f }, 48000, nam::LinearImplementation::Auto);
        model.Reset (96000, 64);
        // Twice the rate gives twice the taps at half the value, which keeps the overall gain: 1.0
        // x 48000 / 96000 = 0.5. The second tap lies half an original sample after the first and
        // is interpolated to 0.5625 before that scaling, giving 0.28125.
        ASSERT_EQ (model.GetImpulseResponses()[0].size(), 2u);
        EXPECT_FLOAT_EQ (model.GetImpulseResponses()[0][0], 0.5f);
        EXPECT_FLOAT_EQ (model.GetImpulseResponses()[0][1], 0.28125f);
    }
    {
        nam::Linear model (1, 1, 1, false, { 1.0f }, 96000, nam::LinearImplementation::Auto);
        model.Reset (48000, 64);
        ASSERT_EQ (model.GetImpulseResponses()[0].size(), 1u);
        EXPECT_FLOAT_EQ (model.GetImpulseResponses()[0][0], 2.0f);
    }
    {
        // 1000 taps become 2000 at 96000, which crosses the 1024 limit, so Auto must choose the
        // engine again after resampling. Going back to 48000 must bring Direct back.
        auto doc = namtest::linearDocument ({ 1000, true, 1, 1, "" }, 6);
        const auto taps = doc["weights"].get<std::vector<float>>();
        auto model = nam::get_dsp (doc);
        auto& linear = dynamic_cast<nam::Linear&> (*model);
        EXPECT_TRUE (linear.SupportsArbitrarySampleRate());
        linear.Reset (96000, 256);
        EXPECT_EQ (linear.GetImpulseResponses()[0].size(), 2000u);
        EXPECT_EQ (linear.GetImplementation(), nam::LinearImplementation::FFT);
        EXPECT_EQ (linear.GetPrewarmSamples(), 2000);
        linear.Reset (48000, 256);
        // This holds only if Reset works from the original taps, not from the last resampled ones.
        // The final weight is the bias and is left out of the comparison.
        EXPECT_EQ (linear.GetImpulseResponses()[0], std::vector<float> (taps.begin(), taps.end() - 1)); // bit for bit
        EXPECT_EQ (linear.GetImplementation(), nam::LinearImplementation::Direct);
    }
    {
        // Without a training rate there is no ratio to resample by, so the 10 taps stay as they
        // are at 96000.
        auto model = nam::get_dsp (namtest::linearDocument ({ 10, false, 1, 1, "" }, 6, std::nullopt));
        auto& linear = dynamic_cast<nam::Linear&> (*model);
        EXPECT_FALSE (linear.SupportsArbitrarySampleRate());
        linear.Reset (96000, 64);
        EXPECT_EQ (linear.GetImpulseResponses()[0].size(), 10u);
    }
}

TEST (LinearModel, ResetAndSizingErrorsLeaveTheModelAsItWas)
{
    const struct
    {
        // The training rate of 0.5 makes the resampled length explode: 48000 / 0.5 = 96000, so 64
        // taps would become 6144000.
        double trainingRate, rate;
        int size;
        const char* message;
        bool invalidArgument;
    } cases[] = {
        { 48000, NAN, 64, "Linear processing sample rate must be finite and positive", true },
        { 48000, 0.0, 64, "Linear processing sample rate must be finite and positive", true },
        { 48000, -1.0, 64, "Linear processing sample rate must be finite and positive", true },
        { 0.0, 48000, 64, "Linear training sample rate must be finite and positive, or unknown (-1)", true },
        { 48000, 48000, -1, "Linear maximum buffer size must be non-negative", true },
        { 48000, 48000, 67108864, "Linear input buffer is too large", false },
        { 0.5, 48000, 64, "Resampled Linear impulse response is too large", false },
    };
    const auto input = namtest::seededInput (1, 300, 2);
    for (const auto& c : cases)
    {
        auto w = namtest::decayingWeights (65, 4, 64);
        nam::Linear model (1, 1, 64, true, w, c.trainingRate, nam::LinearImplementation::Auto);
        // A training rate of 0 cannot serve as a processing rate, as Reset would throw before the
        // case is reached, so that row sizes the model directly.
        if (c.trainingRate > 0)
            model.Reset (c.trainingRate, 64);
        else
            model.SetMaxBufferSize (64);
        // Gets the same setup but not the failing call, so it shows what `model` must still
        // produce afterwards.
        nam::Linear twin (1, 1, 64, true, w, c.trainingRate, nam::LinearImplementation::Auto);
        if (c.trainingRate > 0)
            twin.Reset (c.trainingRate, 64);
        else
            twin.SetMaxBufferSize (64);
        try
        {
            model.Reset (c.rate, c.size);
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_TRUE (c.invalidArgument);
            EXPECT_STREQ (e.what(), c.message);
        }
        catch (const std::length_error& e)
        {
            EXPECT_FALSE (c.invalidArgument);
            EXPECT_STREQ (e.what(), c.message);
        }
        // An exact match means the failed Reset left taps, sizes and history alone, so a throw has
        // to come before the first lasting change to the model.
        EXPECT_EQ (namtest::maxAbsDifference (namtest::processInBlocks (model, input, { 64 }), namtest::processInBlocks (twin, input, { 64 })), 0.0)
            << c.message;
    }
    nam::Linear model (1, 1, 1, false, { 1.0f }, 48000, nam::LinearImplementation::Auto);
    // The same bad size is a length_error here but an invalid_argument when it comes through
    // Reset.
    EXPECT_THROW (model.SetMaxBufferSize (-1), std::length_error);
    EXPECT_THROW (model.SetMaxBufferSize (67108864), std::length_error);
}

TEST (LinearModel, PrewarmSizesAnUnsizedModelFor4096Frames)
{
    nam::Linear model (1, 1, 8, false, std::vector<float> (8, 0.1f), 48000, nam::LinearImplementation::Auto);
    model.prewarm();
    EXPECT_EQ (model.GetMaxBufferSize(), 4096);
    nam::Linear reset (1, 1, 8, false, std::vector<float> (8, 0.1f), 48000, nam::LinearImplementation::Auto);
    reset.SetPrewarmOnReset (true);
    // A size of 0 counts as unsized, so prewarming from within Reset picks 4096 just like the
    // direct call above.
    reset.Reset (48000, 0);
    EXPECT_EQ (reset.GetMaxBufferSize(), 4096);
    EXPECT_EQ (reset.GetPrewarmSamples(), 8);
}
