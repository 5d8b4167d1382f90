/*
 * Pins the contract of the base nam::DSP (sizing, prewarming, pass-through, metadata and the
 * per-thread prewarm default), then checks the allocation counter itself. A subclass logs each
 * sizing and each block before forwarding to the base, so the tests read the protocol from two
 * vectors instead of from audio. Plain nam::DSP objects cover the rest. The counter tests take
 * heap memory on purpose inside a scope and require it to be counted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "nam/dsp.h"
#include "support/nam/NoAllocation.h"

namespace
{

// Records what the base protocol asks of an architecture.
class RecordingModel : public nam::DSP
{
public:
    // The call record has room up front, so process allocates nothing.
    RecordingModel (int prewarmSamples, int in = 1, int out = 1) : DSP (in, out, 48000.0), samples (prewarmSamples) { calls.reserve (1 << 16); }

    int GetPrewarmSamples() override { return samples; }
    void process (float** input, float** output, int n) override
    {
        calls.push_back (n);
        DSP::process (input, output, n);
    }
    // The size is logged before the throw, so a failed sizing still leaves an entry while the base
    // never receives the new size.
    void SetMaxBufferSize (int n) override
    {
        sizes.push_back (n);
        if (throwOnSize)
            throw std::runtime_error ("sizing failed");
        DSP::SetMaxBufferSize (n);
    }

    // May be zero or negative; both must lead to no prewarm blocks.
    int samples;
    bool throwOnSize = false;
    std::vector<int> calls;
    std::vector<int> sizes;
};

// Blocks are never shortened to fit the count: 1000 samples at 256 take four blocks, 1024 frames,
// and 5000 at 4096 take two, 8192 frames.
TEST (NeuralModelInterface, PrewarmRunsWholeBlocksUntilTheCountIsReached)
{
    struct Case
    {
        int prewarmSamples;
        // With 0 the test calls prewarm directly, and the model must first size itself to 4096,
        // even when there is nothing to run.
        int maxBuffer; // 0: never sized
        std::vector<int> expectedSizes;
        std::vector<int> expectedCalls;
    };
    const Case cases[] = {
        { 1000, 256, { 256 }, { 256, 256, 256, 256 } },
        { 256, 256, { 256 }, { 256 } },
        { 0, 256, { 256 }, {} },
        { -5, 256, { 256 }, {} },
        { 0, 0, { 4096 }, {} },
        { 5000, 0, { 4096 }, { 4096, 4096 } },
    };
    for (const auto& c : cases)
    {
        RecordingModel model (c.prewarmSamples);
        // Reset both sizes the model and prewarms it here, because the flag is on by default.
        if (c.maxBuffer > 0)
            model.Reset (48000.0, c.maxBuffer);
        else
            model.prewarm();
        EXPECT_EQ (model.sizes, c.expectedSizes) << c.prewarmSamples;
        EXPECT_EQ (model.calls, c.expectedCalls) << c.prewarmSamples;
    }
}

TEST (NeuralModelInterface, ResetHonoursTheFlagAndResetAndPrewarmForcesItOnce)
{
    RecordingModel model (100);
    model.SetPrewarmOnReset (false);
    model.Reset (44100.0, 64);
    EXPECT_TRUE (model.calls.empty());
    EXPECT_EQ (model.GetProcessingSampleRate(), 44100.0);
    EXPECT_EQ (model.GetMaxBufferSize(), 64);

    model.ResetAndPrewarm (48000.0, 32);
    // 100 samples in blocks of 32 need four blocks, since three cover only 96.
    EXPECT_EQ (model.calls, (std::vector<int> { 32, 32, 32, 32 }));
    EXPECT_FALSE (model.GetPrewarmOnReset());

    // Sizing now fails in the middle of ResetAndPrewarm, and the flag must still read off after
    // the exception has passed through.
    model.throwOnSize = true;
    EXPECT_THROW (model.ResetAndPrewarm (48000.0, 32), std::runtime_error);
    EXPECT_FALSE (model.GetPrewarmOnReset());
}

TEST (NeuralModelInterface, BaseProcessCopiesSharedChannelsAndSilencesTheRest)
{
    std::vector<float> a { 1, 2, 3 }, b { 4, 5, 6 };
    // Filled with 9 so that a channel left unwritten cannot pass for a silenced one.
    std::vector<float> o1 (3, 9.0f), o2 (3, 9.0f);

    nam::DSP twoToOne (2, 1, -1.0);
    float* in2[] = { a.data(), b.data() };
    float* out1[] = { o1.data() };
    twoToOne.process (in2, out1, 3);
    EXPECT_EQ (o1, a);

    nam::DSP oneToTwo (1, 2, -1.0);
    float* in1[] = { b.data() };
    float* out2[] = { o1.data(), o2.data() };
    oneToTwo.process (in1, out2, 3);
    EXPECT_EQ (o1, b);
    EXPECT_EQ (o2, (std::vector<float> { 0, 0, 0 }));

    // Non-zero again, so a block of zero or negative length that wrote silence would show.
    std::fill (o2.begin(), o2.end(), 7.0f);
    oneToTwo.process (in1, out2, 0);
    oneToTwo.process (in1, out2, -3);
    EXPECT_EQ (o2, (std::vector<float> { 7, 7, 7 }));

    // Input and output are the same buffer, which must come through the copy intact.
    float* inPlace[] = { a.data() };
    nam::DSP mono (1, 1, -1.0);
    mono.process (inPlace, inPlace, 3);
    EXPECT_EQ (a, (std::vector<float> { 1, 2, 3 }));
}

TEST (NeuralModelInterface, MetadataAndChannelChecks)
{
    for (auto [in, out] : { std::pair { 0, 1 }, std::pair { 1, 0 }, std::pair { -1, 1 } })
    {
        try
        {
            nam::DSP model (in, out, 48000.0);
            // Reached only if the constructor accepted the counts; FAIL returns from the test
            // rather than throwing, so the catch below cannot swallow it.
            FAIL() << in << " " << out;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Channel counts must be positive");
        }
    }

    nam::DSP model (1, 1, -1.0);
    EXPECT_EQ (model.GetExpectedSampleRate(), -1.0);
    EXPECT_FALSE (model.HasLoudness());
    try
    {
        model.GetLoudness();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Asked for loudness of a model that doesn't know how loud it is!");
    }
    model.SetLoudness (-18.5);
    EXPECT_EQ (model.GetLoudness(), -18.5);
    model.SetInputLevel (3.3);
    // The double 3.3 differs from 3.3f, so equality here means the level was rounded to float.
    EXPECT_EQ (model.GetInputLevel().value(), 3.3f);
    EXPECT_FALSE (model.GetOutputLevel().has_value());
}

TEST (NeuralModelInterface, PrewarmDefaultIsPerThreadAndScoped)
{
    {
        nam::ScopedPrewarmOnResetDefault scoped (false);
        EXPECT_FALSE (nam::DSP (1, 1, -1.0).GetPrewarmOnReset());
        bool otherThread = false;
        // Starts from false, so true can only come from the other thread, whose default the scope
        // leaves alone; the join makes the result safe to read.
        std::thread ([&] { otherThread = nam::DSP (1, 1, -1.0).GetPrewarmOnReset(); }).join();
        EXPECT_TRUE (otherThread);
    }
    EXPECT_TRUE (nam::DSP (1, 1, -1.0).GetPrewarmOnReset());
}

} // namespace

TEST (NoAllocationCheck, SeesHeapUseOnThisThread)
{
    namtest::NoAllocationScope scope;
    EXPECT_EQ (scope.allocations(), 0);
    auto* leak = new std::vector<float> (100);
    // One allocation for the vector object and one for its 100 floats; a library may add its own,
    // hence at least.
    EXPECT_GE (scope.allocations(), 2);
    delete leak;
}

// Every way the runtime takes heap memory must be seen (Eigen's allocator is
// malloc's): a counter that missed one would pass every no-allocation test.
TEST (NoAllocationCheck, SeesEveryWayOfTakingHeap)
{
    // Through a volatile pointer, so that the compiler cannot drop a pair of
    // allocation and release.
    static void* volatile taken = nullptr;
    // Built before any scope opens, so heap use by the std::function objects is not counted.
    const struct
    {
        const char* what;
        std::function<void()> take;
    } ways[] = {
        { "operator new", [] { taken = new int (1); delete static_cast<int*> (taken); } },
        { "aligned operator new", [] { taken = ::operator new (64, std::align_val_t (32)); ::operator delete (taken, std::align_val_t (32)); } },
        { "malloc", [] { taken = std::malloc (16); std::free (taken); } },
        { "calloc", [] { taken = std::calloc (4, 4); std::free (taken); } },
        { "realloc", [] { taken = std::realloc (nullptr, 16); std::free (taken); } },
    };
    for (const auto& way : ways)
    {
        // A fresh scope for each way, so one that is counted cannot hide one that is missed.
        namtest::NoAllocationScope scope;
        way.take();
        EXPECT_GE (scope.allocations(), 1) << way.what;
    }
}
