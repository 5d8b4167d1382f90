/*
 * Checks the LSTM model against a reference implementation, against a case worked out by hand, and
 * against its rules for weights and configuration. Models are mostly built from generated
 * documents through nam::get_dsp, reset for a maximum block size, and then fed seeded input in
 * blocks. Because the recurrent state moves with every frame, two runs agree only if they start
 * from the same state, and so several tests control the prewarm or build a fresh model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "nam/Lstm.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace lstm_test
{

using namtest::LstmShape;

namespace
{
using namtest::messageOf;
// Uneven on purpose, from a single frame upward. None may exceed 256, the size given to Reset and
// the length of the buffers where these are used.
const std::vector<int> kBlocks { 1, 64, 256, 17, 255 };
} // namespace

TEST (LstmModel, MatchesTheReferenceOverBlocksOfVaryingSize)
{
    for (const LstmShape& shape : { LstmShape { 1, 1, 8 }, LstmShape { 2, 1, 3 }, LstmShape { 1, 2, 4, 2, 3 } })
    {
        const auto doc = namtest::lstmDocument (shape, 17);
        auto model = nam::get_dsp (doc);
        // Must come before Reset, which would otherwise run the prewarm and move the state away
        // from the initial one stored in the weights.
        model->SetPrewarmOnReset (false);
        model->Reset (48000, 256);
        const auto input = namtest::seededInput (shape.in_channels, 2000, 3);
        EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, kBlocks), namtest::referenceOutput (doc, input)), 1e-5)
            << shape.num_layers << " layers, hidden " << shape.hidden_size;
    }
}

TEST (LstmModel, WeightCountsAndShapes)
{
    // For one input and hidden size 8: the four gates take 4 * 8 * (1 + 8) = 288 weights and 32
    // biases, the initial hidden and cell states 8 each, and the head 8 weights and 1 bias, 345 in
    // all.
    EXPECT_EQ (namtest::lstmWeightCount ({ 1, 1, 8 }), 345);
    EXPECT_EQ (nam::lstm::LSTM::required_weights (1, 1, 1, 1, 8), 345);

    const auto doc = namtest::lstmDocument ({ 1, 1, 8 }, 5);
    const auto input = namtest::seededInput (1, 500, 1);
    auto exact = nam::get_dsp (doc);
    auto longer = nam::get_dsp (namtest::withOneWeightMore (doc));
    for (auto* m : { exact.get(), longer.get() })
    {
        m->SetPrewarmOnReset (false);
        m->Reset (48000, 64);
    }
    // A surplus weight is ignored and must not change a single sample; a missing one is refused.
    EXPECT_EQ (namtest::maxAbsDifference (namtest::processInBlocks (*exact, input, { 64 }), namtest::processInBlocks (*longer, input, { 64 })), 0.0);
    EXPECT_EQ (messageOf ([&] { nam::get_dsp (namtest::withOneWeightLess (doc)); }), "LSTM weight list is too short: expected 345 values, got 344");

    // The third row names no in_channels, which then differs from an input_size of 2. In the last
    // row a layer needs over 4 * 40000 * 40000 = 6.4e9 weights, and 2e9 layers about 1.28e19, more
    // than a signed 64-bit integer holds; the answer must still be "too short".
    const struct
    {
        nlohmann::json config;
        std::string fragment;
    } bad[] = {
        { { { "input_size", 1 }, { "hidden_size", 2 } }, "num_layers" },
        { { { "num_layers", "2" }, { "input_size", 1 }, { "hidden_size", 2 } }, "type must be number, but is string" },
        { { { "num_layers", 1 }, { "input_size", 2 }, { "hidden_size", 2 } }, "'in_channels' must equal 'input_size'" },
        { { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", -2 } }, "at least 1" },
        { { { "num_layers", 2000000000 }, { "input_size", 1 }, { "hidden_size", 40000 } }, "too short" },
    };
    for (const auto& b : bad)
        EXPECT_NE (messageOf ([&] { nam::get_dsp (namtest::document ("LSTM", b.config, std::vector<float> (400, 0.1f))); }).find (b.fragment),
                   std::string::npos)
            << b.config.dump();
}

TEST (LstmModel, NoLayersPassesTheFirstChannelsThroughAndStillReadsTheHead)
{
    // No layers, 2 inputs, hidden size 4, 3 outputs. The head still claims 3 * 4 weights and 3
    // biases, the 15 checked below, although the output does not use them: the third channel, with
    // no input to copy, is zero.
    const LstmShape shape { 0, 2, 4, 2, 3 };
    ASSERT_EQ (namtest::lstmWeightCount (shape), 15);
    const auto doc = namtest::lstmDocument (shape, 2);
    auto model = nam::get_dsp (doc);
    model->Reset (48000, 32);
    const auto input = namtest::seededInput (2, 100, 4);
    const auto out = namtest::processInBlocks (*model, input, { 32 });
    EXPECT_EQ (out[0], input[0]);
    EXPECT_EQ (out[1], input[1]);
    EXPECT_EQ (out[2], std::vector<float> (100, 0.0f));
    EXPECT_THROW (nam::get_dsp (namtest::withOneWeightLess (doc)), std::runtime_error);
}

TEST (LstmModel, ZeroGatesHalveTheCellState)
{
    // Hidden 1, all gate weights and biases 0: c' = c/2 + 0.5 tanh(0) = c/2,
    // h = 0.5 tanh(c'). Head weight 1, bias 0 shows h.
    std::vector<float> w (4 * 2 + 4, 0.0f);
    // Has no effect on the output here, since the gate weights that would multiply it are all
    // zero.
    w.push_back (0.3f); // initial hidden
    w.push_back (0.8f); // initial cell
    w.push_back (1.0f); // head weight
    w.push_back (0.0f); // head bias
    // Built directly and never reset, so no prewarm touches the state before the first frame. That
    // frame gives c = 0.4 and h = 0.5 * tanh(0.4), about 0.19, whatever the input.
    nam::lstm::LSTM model (1, 1, 1, 1, 1, w, 48000);
    float x[3] = { 0.7f, -0.2f, 0.1f }, y[3];
    float* in = x;
    float* out = y;
    model.process (&in, &out, 3);
    double c = 0.8;
    for (float v : y)
    {
        c /= 2;
        EXPECT_NEAR (v, 0.5 * std::tanh (c), 1e-6);
    }
}

TEST (LstmModel, StateCarriesOverAndPrewarmLengthFollowsTheTrainingRate)
{
    const auto doc = namtest::lstmDocument ({ 1, 1, 6 }, 8);
    const auto input = namtest::seededInput (1, 300, 2);
    auto a = nam::get_dsp (doc), b = nam::get_dsp (doc);
    a->Reset (48000, 64);
    b->Reset (48000, 64);
    const auto first = namtest::processInBlocks (*a, input, { 64 });
    EXPECT_EQ (first, namtest::processInBlocks (*b, input, { 64 }));
    // The same input gives another result the second time, because the state left by the first run
    // is the starting point.
    EXPECT_NE (first, namtest::processInBlocks (*a, input, { 64 }));

    // Half a second at the training rate: 44100 gives 22050. The result is never below one sample,
    // so a rate of 1 gives 1, as does a document without a rate.
    const struct
    {
        std::optional<double> rate;
        int samples;
    } rates[] = { { std::nullopt, 1 }, { 48000.0, 24000 }, { 44100.0, 22050 }, { 1.0, 1 } };
    for (const auto& r : rates)
        EXPECT_EQ (nam::get_dsp (namtest::lstmDocument ({ 1, 1, 2 }, 1, r.rate))->GetPrewarmSamples(), r.samples);
}

TEST (LstmModel, ProcessAllocatesNothing)
{
    auto model = nam::get_dsp (namtest::lstmDocument ({ 2, 1, 16 }, 3));
    model->Reset (48000, 256);
    auto input = namtest::seededInput (1, 256, 1);
    std::vector<float> output (256);
    float* in = input[0].data();
    float* out = output.data();
    // Opened after the model, its reset and the buffers, so that only the process calls are
    // counted.
    namtest::NoAllocationScope scope;
    for (int n : kBlocks)
        model->process (&in, &out, n);
    EXPECT_EQ (scope.allocations(), 0);
}
} // namespace lstm_test
