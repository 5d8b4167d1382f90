/*
 * Checks the convolutional network that nam::get_dsp builds from a JSON document. Its output is
 * compared with a reference computed from the same document over blocks of changing size, because
 * the network keeps past frames between calls and a mistake in that history shows at block
 * borders. Other tests change the configuration or the number of weights and look at the exception
 * text. The rest cover the prewarm length, repeated resets, allocation and blocks larger than the
 * size given to Reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nam/ConvNet.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace conv_net_test
{

using namtest::ConvNetShape;

namespace
{
using namtest::messageOf;
// The largest entry equals the 256 frames given to Reset where this list is used, and the odd
// sizes shift the block borders through the stream.
const std::vector<int> kBlocks { 1, 64, 256, 17, 255, 3 };
} // namespace

TEST (ConvNetModel, MatchesTheReferenceOverBlocksOfVaryingSize)
{
    const ConvNetShape shapes[] = {
        { 8, { 1, 2, 4, 8 }, true, "Tanh" },
        { 6, { 3, 1 }, false, "ReLU", 2, 2, 2 },
        { 4, { 16 }, false, "Hardtanh", 1, 1, 3 },
    };
    for (const auto& shape : shapes)
    {
        const auto doc = namtest::convNetDocument (shape, 12);
        auto model = nam::get_dsp (doc);
        model->SetPrewarmOnReset (false); // the reference starts from empty histories
        model->Reset (48000, 256);
        const auto input = namtest::seededInput (shape.in_channels, 3000, 6);
        EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, kBlocks), namtest::referenceOutput (doc, input)), 1e-5)
            << shape.channels << " channels, " << shape.activation;
    }
}

TEST (ConvNetModel, WeightCountIsExact)
{
    ConvNetShape bn;
    ConvNetShape plain;
    plain.batchnorm = false;
    // Batch normalization adds 100 weights net to the default shape, 541 against 441.
    EXPECT_EQ (namtest::convNetWeightCount (bn), 541);
    EXPECT_EQ (namtest::convNetWeightCount (plain), 441);
    for (const auto& shape : { bn, plain })
    {
        const auto doc = namtest::convNetDocument (shape, 1);
        EXPECT_NO_THROW (nam::get_dsp (doc));
        // A missing weight must give the same message as a surplus one, so a short list has to be
        // noticed too.
        for (const auto& broken : { namtest::withOneWeightMore (doc), namtest::withOneWeightLess (doc) })
            EXPECT_EQ (messageOf ([&] { nam::get_dsp (broken); }), "Didn't touch all the weights when initializing ConvNet");
    }
}

TEST (ConvNetModel, ConfigurationErrors)
{
    auto config = namtest::convNetDocument ({}, 1)["config"];
    const struct
    {
        const char* key;
        nlohmann::json value;
        std::string message;
    } bad[] = {
        { "groups", 2, "in_channels (1) must be divisible by numGroups (2)" },
        { "activation", "Foo", "Unknown activation type: Foo" },
        { "activation", 5, "Invalid activation config: expected string or object" },
        { "dilations", nlohmann::json::array(), "ConvNet 'dilations' must not be empty" },
        { "dilations", { 1, -2 }, "ConvNet dilations must not be negative" },
        { "dilations", { 1, 1 << 21 }, "ConvNet receptive field is too large" },
        { "channels", 0, "ConvNet 'channels' must be at least 1" },
        { "batchnorm", 1, "type must be boolean, but is number" },
        { "dilations", "1,2", "type must be array, but is string" },
    };
    for (const auto& b : bad)
    {
        // A fresh copy for each case, so the bad values do not add up. The 541 weights fit the
        // unchanged configuration; the expected texts show that the configuration is refused
        // before the weight count is.
        auto c = config;
        c[b.key] = b.value;
        const auto m = messageOf ([&] { nam::get_dsp (namtest::document ("ConvNet", c, std::vector<float> (541, 0.1f))); });
        EXPECT_NE (m.find (b.message), std::string::npos) << b.key << " -> " << m;
    }
    // Four inputs divide into four groups, so the input check passes and the six channels are what
    // fails.
    auto six = config;
    six["channels"] = 6;
    six["groups"] = 4;
    six["in_channels"] = 4;
    EXPECT_NE (messageOf ([&] { nam::get_dsp (namtest::document ("ConvNet", six, std::vector<float> (400, 0.1f))); })
                   .find ("out_channels (6) must be divisible by numGroups (4)"),
               std::string::npos);
    config.erase ("activation");
    EXPECT_NE (messageOf ([&] { nam::get_dsp (namtest::document ("ConvNet", config, std::vector<float> (541, 0.1f))); }).find ("activation"),
               std::string::npos);
}

TEST (ConvNetModel, DefaultsAndPrewarmLength)
{
    auto model = nam::get_dsp (namtest::convNetDocument ({}, 3));
    EXPECT_EQ (model->NumInputChannels(), 1);
    EXPECT_EQ (model->NumOutputChannels(), 1);
    // The length is one frame plus the sum of the dilations: 16 for the default shape, and 1 + 5 =
    // 6 for the single dilation below.
    EXPECT_EQ (model->GetPrewarmSamples(), 16);
    ConvNetShape single;
    single.dilations = { 5 };
    EXPECT_EQ (nam::get_dsp (namtest::convNetDocument (single, 3))->GetPrewarmSamples(), 6);
}

TEST (ConvNetModel, ResetStartsFromSilenceAndProcessAllocatesNothing)
{
    auto model = nam::get_dsp (namtest::convNetDocument ({}, 4));
    const auto input = namtest::seededInput (1, 2000, 8);
    model->Reset (48000, 256);
    const auto first = namtest::processInBlocks (*model, input, kBlocks);
    model->Reset (48000, 256);
    // Exact equality shows that nothing of the first run's history is left after the second Reset.
    EXPECT_EQ (first, namtest::processInBlocks (*model, input, kBlocks));

    model->Reset (48000, 256);
    auto signal = namtest::seededInput (1, 256 * 40, 2);
    std::vector<float> output (signal[0].size());
    float* in = signal[0].data();
    float* out = output.data();
    namtest::NoAllocationScope scope;
    // The pointers advance by 256 whatever the block size, so 40 steps stay inside the 256 * 40
    // samples and shorter blocks just skip input.
    for (int k = 0; k < 40; ++k, in += 256, out += 256)
        model->process (&in, &out, kBlocks[std::size_t (k) % kBlocks.size()]);
    EXPECT_EQ (scope.allocations(), 0);
}

TEST (ConvNetModel, OversizedBlocksAreProcessedInPieces)
{
    const auto doc = namtest::convNetDocument ({}, 4);
    auto model = nam::get_dsp (doc);
    model->SetPrewarmOnReset (false);
    model->Reset (48000, 64);
    const auto input = namtest::seededInput (1, 1000, 1);
    // Calls of 300 frames after a Reset for 64 are accepted here, where SequentialModel refuses
    // them, and the output must still match the reference.
    EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*model, input, { 300 }), namtest::referenceOutput (doc, input)), 1e-5);
}
} // namespace conv_net_test
