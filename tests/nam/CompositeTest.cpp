/*
 * Checks the two models built out of other models: the chain, which passes a signal through its
 * children in turn, and the container, which hands it to one submodel picked by size. Signal tests
 * load JSON documents through nam::get_dsp and compare the output with a reference computed from
 * the same documents. Forwarding tests build composites directly from SpyModel children and read
 * back what reached them. The calls follow the order a composite needs: choose whether to prewarm,
 * Reset with a rate and a largest block, then process blocks up to that size.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "nam/Linear.h"
#include "nam/Sequential.h"
#include "nam/SlimmableContainer.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/nam/NoAllocation.h"

namespace
{
using namtest::messageOf;

// The response has rf taps and a bias. A rate of std::nullopt makes a child of unknown rate, which
// the rate checks below accept beside a known one.
nlohmann::json linearDoc (std::uint32_t seed, std::optional<double> rate = 48000.0, int in = 1, int out = 1, int rf = 32)
{
    return namtest::linearDocument ({ rf, true, in, out, "" }, seed, rate);
}

// Stands in for a child model: counts what the composite asks of it.
class SpyModel : public nam::DSP
{
public:
    // The frame record has room up front, so process allocates nothing.
    SpyModel (int prewarm, double rate = -1.0) : DSP (1, 1, rate), prewarmSamples (prewarm) { frames.reserve (1 << 16); }
    int GetPrewarmSamples() override { return prewarmSamples; }
    void process (float** input, float** output, int n) override
    {
        // Recorded before the base class runs and without a test for zero, so an empty record
        // proves that process was not called at all.
        frames.push_back (n);
        DSP::process (input, output, n);
    }
    void Reset (double rate, int size) override
    {
        // The count and the rate are stored before the possible throw, so a failed reset is still
        // visible to the test although DSP::Reset was not reached.
        ++resets;
        lastRate = rate;
        if (failReset)
            throw std::runtime_error ("child reset failed");
        DSP::Reset (rate, size);
    }
    void SetMaxBufferSize (int size) override
    {
        if (size > largestSize)
            largestSize = size;
        DSP::SetMaxBufferSize (size);
    }
    int prewarmSamples;
    std::vector<int> frames;
    int resets = 0;
    int largestSize = 0;
    double lastRate = 0.0;
    bool failReset = false;
};

// Moving a unique_ptr leaves the model at its address, so the pointers in spies stay usable after
// models has been moved into a composite. They dangle once that composite is destroyed, so checks
// must run while it lives.
struct Spies
{
    std::vector<SpyModel*> spies;
    std::vector<std::unique_ptr<nam::DSP>> models;
    Spies (std::initializer_list<int> prewarms, double rate = -1.0)
    {
        for (int p : prewarms)
        {
            auto m = std::make_unique<SpyModel> (p, rate);
            // Taken before the move, which leaves m null.
            spies.push_back (m.get());
            models.push_back (std::move (m));
        }
    }
};
} // namespace

TEST (SequentialModel, ChainOutputMatchesTheReferenceAndOneChildIsTransparent)
{
    const auto doc = namtest::sequentialDocument ({ linearDoc (1), namtest::lstmDocument ({ 1, 1, 4 }, 2), namtest::convNetDocument ({}, 3) });
    auto chain = nam::get_dsp (doc);
    // The reference starts from empty histories; a prewarm would move the children's state away
    // from that start.
    chain->SetPrewarmOnReset (false);
    chain->Reset (48000, 256);
    const auto input = namtest::seededInput (1, 2000, 5);
    EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (*chain, input, { 1, 64, 256, 33 }), namtest::referenceOutput (doc, input)), 1e-5);

    auto single = nam::get_dsp (namtest::sequentialDocument ({ linearDoc (4, 44100.0, 2, 2) }));
    auto alone = nam::get_dsp (linearDoc (4, 44100.0, 2, 2));
    EXPECT_EQ (single->NumInputChannels(), 2);
    EXPECT_EQ (single->GetExpectedSampleRate(), 44100.0);
    single->Reset (44100, 128);
    alone->Reset (44100, 128);
    const auto stereo = namtest::seededInput (2, 500, 1);
    // Exact equality is expected because both models get the same rate, block size and input: a
    // chain of one child must add no arithmetic of its own.
    EXPECT_EQ (namtest::processInBlocks (*single, stereo, { 128 }), namtest::processInBlocks (*alone, stereo, { 128 }));
}

TEST (SequentialModel, DocumentErrorsInCheckOrder)
{
    const auto good = linearDoc (1);
    // The first document breaks two rules, with top-level weights present and a child lacking its
    // own, and the message shows which is checked first. In the last two the expected rate comes
    // from different places: given no rate, the chain takes 48000 from its first child and refuses
    // the second, while a chain given 44100 refuses its first child.
    const struct
    {
        nlohmann::json doc;
        std::string message;
    } cases[] = {
        { namtest::with (namtest::sequentialDocument ({ namtest::without (good, "weights") }), "weights", { 0.1 }),
          "Sequential: top-level weights must be empty; weights belong to the child models" },
        { namtest::document ("Sequential", nlohmann::json::object(), {}), "Sequential: config must contain a 'models' array" },
        { namtest::sequentialDocument ({}), "Sequential: 'models' must be a non-empty array" },
        { namtest::document ("Sequential", { { "models", nlohmann::json::object() } }, {}), "Sequential: 'models' must be a non-empty array" },
        { namtest::sequentialDocument ({ good, namtest::without (good, "weights") }),
          "Sequential: each child must be a complete NAM model with version, architecture, config, and weights" },
        { namtest::sequentialDocument ({ linearDoc (1, 48000.0, 1, 2), linearDoc (2, 48000.0, 1, 1) }),
          "SequentialModel: channel mismatch between submodels 0 and 1 (2 output channels versus 1 input channels)" },
        { namtest::sequentialDocument ({ linearDoc (1, 48000.0), linearDoc (2, 44100.0) }),
          "SequentialModel: submodel sample rate mismatch (expected 48000, got 44100)" },
        { namtest::sequentialDocument ({ linearDoc (1, 48000.0) }, 44100.0), "SequentialModel: submodel sample rate mismatch (expected 44100, got 48000)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&] { nam::get_dsp (c.doc); }), c.message);
    // An unknown rate is no mismatch, and the chain reports the 48000 of the other child.
    EXPECT_EQ (nam::get_dsp (namtest::sequentialDocument ({ linearDoc (1, 48000.0), linearDoc (2, std::nullopt) }))->GetExpectedSampleRate(), 48000.0);
}

TEST (SequentialModel, ProcessChecksFramesBeforeAnyChildRuns)
{
    Spies s ({ 0, 24000 });
    nam::sequential::SequentialModel chain (std::move (s.models), -1.0);
    float x[8] = {}, y[8] = {};
    float* in = x;
    float* out = y;
    // No block size has been given yet, so even a single frame is refused.
    EXPECT_EQ (messageOf ([&] { chain.process (&in, &out, 1); }), "SequentialModel: num_frames exceeds the maximum buffer size provided to Reset");
    // With prewarm on, Reset would run frames through the spies and the empty record checked below
    // would fail.
    chain.SetPrewarmOnReset (false);
    chain.Reset (48000, 4);
    EXPECT_EQ (messageOf ([&] { chain.process (&in, &out, 5); }), "SequentialModel: num_frames exceeds the maximum buffer size provided to Reset");
    EXPECT_EQ (messageOf ([&] { chain.process (&in, &out, -1); }), "SequentialModel: num_frames cannot be negative");
    EXPECT_TRUE (s.spies[0]->frames.empty());
    // Zero frames are valid and still reach both children as a call with n = 0.
    chain.process (&in, &out, 0);
    EXPECT_EQ (s.spies[0]->frames, std::vector<int> { 0 });
    EXPECT_EQ (s.spies[1]->frames, std::vector<int> { 0 });
    EXPECT_EQ (chain.GetPrewarmSamples(), 24000);

    // The chain adds up its children's prewarms, 0 + 24000 above. Here INT_MAX - 5 + 10 would
    // overflow an int, so the sum has to stop at INT_MAX.
    Spies big ({ INT_MAX - 5, 10 });
    EXPECT_EQ (nam::sequential::SequentialModel (std::move (big.models), -1.0).GetPrewarmSamples(), INT_MAX);
}

TEST (SequentialModel, ResetKeepsTheChildrensPrewarmFlagsAndSizesChildrenForPrewarm)
{
    // In the second round the second child throws, so the flags must survive a reset that
    // completes and one that leaves by an exception.
    for (bool fail : { false, true })
    {
        Spies s ({ 10, 20 });
        s.spies[0]->SetPrewarmOnReset (true);
        s.spies[1]->SetPrewarmOnReset (false);
        s.spies[1]->failReset = fail;
        nam::sequential::SequentialModel chain (std::move (s.models), -1.0);
        if (fail)
            EXPECT_THROW (chain.Reset (48000, 64), std::runtime_error);
        else
            chain.Reset (48000, 64);
        EXPECT_TRUE (s.spies[0]->GetPrewarmOnReset());
        EXPECT_FALSE (s.spies[1]->GetPrewarmOnReset());
    }
    // Prewarming a chain that was never reset runs 4096-frame blocks: every
    // child must have been sized for them first.
    auto chain = nam::get_dsp (namtest::sequentialDocument ({ namtest::convNetDocument ({}, 1), namtest::convNetDocument ({}, 2) }));
    chain->prewarm();
    chain->SetPrewarmOnReset (true);
    // A largest block of 0 frames is smaller than the prewarm's own blocks, so the children must
    // still end up sized for 4096.
    chain->Reset (48000, 0);
    // A cast to a reference throws std::bad_cast on another type, so a wrong model fails the test
    // instead of giving a null pointer.
    auto& seq = dynamic_cast<nam::sequential::SequentialModel&> (*chain);
    for (const auto& child : seq.models())
        EXPECT_EQ (child->GetMaxBufferSize(), 4096);
}

TEST (SequentialModel, ProcessAllocatesNothing)
{
    auto chain = nam::get_dsp (namtest::sequentialDocument ({ linearDoc (1), namtest::lstmDocument ({ 1, 1, 4 }, 2), namtest::convNetDocument ({}, 3) }));
    chain->Reset (48000, 256);
    auto input = namtest::seededInput (1, 256, 1);
    std::vector<float> output (256);
    float* in = input[0].data();
    float* out = output.data();
    // Opened after the buffers exist, since their allocations would otherwise be counted.
    namtest::NoAllocationScope scope;
    for (int n : { 256, 1, 100, 255 })
        chain->process (&in, &out, n);
    EXPECT_EQ (scope.allocations(), 0);
}

TEST (SlimmableContainer, SizesSelectSubmodelsByBreakpoint)
{
    auto doc = namtest::containerDocument ({ { 0.5, linearDoc (1) }, { 1.0, linearDoc (2) } }, 48000.0);
    auto model = nam::get_dsp (doc);
    auto& container = dynamic_cast<nam::container::ContainerModel&> (*model);
    // The last max_value is not a breakpoint, as there is no submodel beyond it: 0.5 and 1.0 give
    // just 0.5. Until a size is set, the last submodel is the active one.
    EXPECT_EQ (container.GetSlimmableSizeBreakpoints(), std::vector<double> { 0.5 });
    EXPECT_EQ (container.GetActiveIndex(), 1u);
    container.Reset (48000, 64);
    // The first submodel whose max_value is greater than the size is chosen, so 0.49 picks index 0
    // and 0.5 already picks index 1. Sizes out of range are accepted: 7.0 exceeds both limits and
    // falls to the last submodel, -3.0 to the first.
    const struct
    {
        double size;
        size_t index;
    } sizes[] = { { 0.49, 0 }, { 0.5, 1 }, { 7.0, 1 }, { -3.0, 0 } };
    for (const auto& s : sizes)
    {
        container.SetSlimmableSize (s.size);
        EXPECT_EQ (container.GetActiveIndex(), s.index) << s.size;
    }
    // The active submodel does the processing.
    container.SetSlimmableSize (0.1);
    const auto input = namtest::seededInput (1, 300, 3);
    EXPECT_LT (namtest::maxAbsDifference (namtest::processInBlocks (container, input, { 64, 7 }), namtest::referenceOutput (linearDoc (1), input)), 1e-5);

    auto one = nam::get_dsp (namtest::containerDocument ({ { 1.0, linearDoc (1) } }));
    EXPECT_TRUE (dynamic_cast<nam::container::ContainerModel&> (*one).GetSlimmableSizeBreakpoints().empty());
}

TEST (SlimmableContainer, ForwardsToTheActiveSubmodelOnly)
{
    std::vector<nam::container::Submodel> subs;
    std::vector<SpyModel*> spies;
    for (double max : { 0.5, 1.0 })
    {
        auto m = std::make_unique<SpyModel> (max > 0.9 ? 300 : 100);
        spies.push_back (m.get());
        subs.push_back ({ max, std::move (m) });
    }
    nam::container::ContainerModel container (std::move (subs), 48000.0);
    // 300 is what the active second spy asks for; adding both up, as a chain does, would give 400.
    EXPECT_EQ (container.GetPrewarmSamples(), 300);
    // The flag reaches the inactive spy too, so the later switch does not prewarm it and its
    // record holds just the block of 4 processed at the end.
    container.SetPrewarmOnReset (false);
    EXPECT_FALSE (spies[0]->GetPrewarmOnReset());
    container.Reset (44100, 128);
    EXPECT_EQ (spies[0]->resets, 0);
    EXPECT_EQ (spies[1]->resets, 1);
    container.SetSlimmableSize (2.0); // already active: nothing happens
    EXPECT_EQ (spies[1]->resets, 1);
    // 0.0 lies below 0.5 and makes the first spy active. The switch resets it with the rate and
    // block size of the container's last Reset, 44100 and 128, which it had not received while
    // inactive.
    container.SetSlimmableSize (0.0);
    EXPECT_EQ (spies[0]->resets, 1);
    EXPECT_EQ (spies[0]->lastRate, 44100.0);
    EXPECT_EQ (spies[0]->GetMaxBufferSize(), 128);
    float x[4] = {}, y[4] = {};
    float* in = x;
    float* out = y;
    container.process (&in, &out, 4);
    EXPECT_EQ (spies[0]->frames, std::vector<int> { 4 });
    EXPECT_TRUE (spies[1]->frames.empty());
}

TEST (SlimmableContainer, DocumentErrors)
{
    // Ascending means strictly ascending: two submodels at 1.0 are refused. A last max_value of
    // 0.9 is refused as well, because it has to reach 1.0.
    const struct
    {
        nlohmann::json doc;
        std::string message;
    } cases[] = {
        { namtest::containerDocument ({}), "SlimmableContainer: 'submodels' must be a non-empty array" },
        { namtest::document ("SlimmableContainer", { { "submodels", nlohmann::json::object() } }, {}), "SlimmableContainer: 'submodels' must be a non-empty array" },
        { namtest::containerDocument ({ { 1.0, linearDoc (1) }, { 1.0, linearDoc (2) } }), "ContainerModel: submodels must be sorted by ascending max_value" },
        { namtest::containerDocument ({ { 0.9, linearDoc (1) } }), "ContainerModel: last submodel max_value must be >= 1.0" },
        { namtest::containerDocument ({ { 1.0, linearDoc (1, 44100.0) } }, 48000.0), "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100)" },
        { namtest::containerDocument ({ { 1.0, linearDoc (1, 48000.0, 1, 2) } }), "ContainerModel: submodels must have one input and one output channel" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (messageOf ([&] { nam::get_dsp (c.doc); }), c.message);
    // Rates are compared when both are known, so either the submodel or the container may leave
    // its own out. Top-level weights are tolerated here, while Sequential refuses them.
    EXPECT_NO_THROW (nam::get_dsp (namtest::containerDocument ({ { 1.0, linearDoc (1, std::nullopt) } }, 48000.0)));
    EXPECT_NO_THROW (nam::get_dsp (namtest::containerDocument ({ { 1.0, linearDoc (1, 44100.0) } })));
    EXPECT_NO_THROW (nam::get_dsp (namtest::with (namtest::containerDocument ({ { 1.0, linearDoc (1) } }), "weights", { 1.0, 2.0 })));
}

TEST (CompositeModels, NestingIsBoundedAndNestedCompositesAreSized)
{
    // Containers inside chains inside containers, ten deep: refused with a
    // message, not a stack overflow.
    nlohmann::json doc = linearDoc (1);
    // Ten wraps around the Linear model, a chain on even steps and a container on odd ones, make
    // eleven nested documents.
    for (int depth = 0; depth < 10; ++depth)
        doc = depth % 2 ? namtest::containerDocument ({ { 1.0, doc } }) : namtest::sequentialDocument ({ doc });
    EXPECT_NE (messageOf ([&] { nam::get_dsp (doc); }).find ("nested"), std::string::npos);

    // A container inside a chain is sized by the chain without its own Reset.
    auto chain = nam::get_dsp (namtest::sequentialDocument ({ namtest::containerDocument ({ { 1.0, namtest::convNetDocument ({}, 1) } }),
                                                             namtest::convNetDocument ({}, 2) }));
    chain->prewarm();
    auto& seq = dynamic_cast<nam::sequential::SequentialModel&> (*chain);
    auto& container = dynamic_cast<nam::container::ContainerModel&> (*seq.models()[0]);
    // The size has to travel through the container to the network inside it, which must hold the
    // prewarm's 4096-frame blocks.
    EXPECT_EQ (container.submodels().back().model->GetMaxBufferSize(), 4096);
}
