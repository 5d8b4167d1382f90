#include "amp/models/NamModel.h"

#include "nam/dsp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>
#include <vector>

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #include <sanitizer/rtsan_interface.h>
  #define GRIVO_TEST_UNDER_RTSAN 1
 #endif
#endif

namespace
{
// A model that passes its input through and records how it was driven.
struct SpyModel : nam::DSP
{
    // Room for every piece up front: the record must not allocate on the
    // audio path it watches.
    explicit SpyModel (double rate, std::atomic<int>* counter = nullptr) : nam::DSP (1, 1, rate), inside (counter) { pieces.reserve (1 << 16); }
    ~SpyModel() override
    {
        if (inside != nullptr && inside->load() != 0)
            destroyedWhileRunning = true;
    }

    void process (float** input, float** output, int frames) override
    {
        if (inside != nullptr)
            inside->fetch_add (1);
        pieces.push_back (frames);
        for (int i = 0; i < frames; ++i)
            output[0][i] = input[0][i];
        if (inside != nullptr)
            inside->fetch_sub (1);
    }

    std::atomic<int>* inside;
    std::vector<int> pieces;
    static inline std::atomic<bool> destroyedWhileRunning { false };
};

std::unique_ptr<amp::NamModel> makePrepared (double rate = 192000.0, int maxBlock = 512)
{
    auto a = std::make_unique<amp::NamModel>();
    a->setParam (1, 5.0f);   // flat tone; input and output stay at 0 dB
    a->setParam (2, 5.0f);
    a->setParam (3, 5.0f);
    a->prepare (rate, maxBlock);
    return a;
}
} // namespace

TEST (NamModel, SilentWithoutAModelOrWhileSuspended)
{
    for (bool withModel : { false, true })
    {
        auto ap = makePrepared();
        auto& a = *ap;
        if (withModel)
        {
            a.setModel (std::make_unique<SpyModel> (48000.0), -7.0);
            a.suspended = true;
        }
        std::vector<float> block (256, 0.5f);
        a.process (block.data(), (int) block.size());
        for (float v : block)
            ASSERT_EQ (v, 0.0f);

        float untouched = 0.25f;
        a.process (&untouched, 0);
        EXPECT_EQ (untouched, 0.25f);
    }
}

TEST (NamModel, RunsTheModelAtItsOwnRateInPiecesOf256)
{
    auto ap = makePrepared (192000.0, 4096);
    auto& a = *ap;
    auto spy = std::make_unique<SpyModel> (48000.0);
    auto* spyView = spy.get();
    a.setModel (std::move (spy), -7.0);

    std::vector<float> block (4096, 0.0f);
    a.process (block.data(), (int) block.size());
    EXPECT_DOUBLE_EQ (a.inStep, 4.0);
    EXPECT_DOUBLE_EQ (a.outStep, 0.25);

    ASSERT_EQ (spyView->pieces.size(), 4u); // 1024 model frames: 256 × 4
    for (int piece : spyView->pieces)
        EXPECT_EQ (piece, 256);

    spyView->pieces.clear();
    block.assign (1000, 0.0f);
    a.process (block.data(), 1000);
    int total = 0;
    for (size_t i = 0; i < spyView->pieces.size(); ++i)
    {
        total += spyView->pieces[i];
        if (i + 1 < spyView->pieces.size())
        {
            EXPECT_EQ (spyView->pieces[i], 256);
        }
    }
    EXPECT_EQ (total, 250);
}

TEST (NamModel, ModelRatesOutsideTheTrainedRangeFallBackTo48k)
{
    const struct { double expected, used; } cases[] = {
        { -1.0, 48000.0 }, { 7999.0, 48000.0 }, { 96001.0, 48000.0 },
        { 8000.0, 8000.0 }, { 96000.0, 96000.0 }, { 44100.0, 44100.0 },
    };
    for (const auto& c : cases)
    {
        auto ap = makePrepared();
        auto& a = *ap;
        a.setModel (std::make_unique<SpyModel> (c.expected), -7.0);
        std::vector<float> block (64, 0.0f);
        a.process (block.data(), 64);
        EXPECT_EQ (a.modelRate, c.used) << c.expected;
        EXPECT_DOUBLE_EQ (a.inStep, 192000.0 / c.used);
    }
}

TEST (NamModel, LoudnessIsNormalisedToMinus7dB)
{
    const struct { double loudness; float gain; } cases[] = {
        { -7.0, 1.0f }, { 13.0, 0.1f }, { -17.0, 3.1622777f }, { std::nan (""), 1.0f },
    };
    for (const auto& c : cases)
    {
        amp::NamModel a;
        a.setModel (std::make_unique<SpyModel> (48000.0), c.loudness);
        EXPECT_NEAR (a.loudnessGain.load(), c.gain, 1e-5f) << c.loudness;
    }
}

TEST (NamModel, ToneKnobsSpanTenDecibelsEachWay)
{
    const struct { float knob, db; } cases[] = { { 0.0f, -10.0f }, { 5.0f, 0.0f }, { 10.0f, 10.0f } };
    for (const auto& c : cases)
    {
        auto ap = makePrepared();
        auto& a = *ap;
        for (int index : { 1, 2, 3 })
            a.setParam (index, c.knob);
        a.reset();
        EXPECT_FLOAT_EQ (a.bassDb.value, c.db);
        EXPECT_FLOAT_EQ (a.midDb.value, c.db);
        EXPECT_FLOAT_EQ (a.trebleDb.value, c.db);
        EXPECT_DOUBLE_EQ (a.lowShelf.gainDb, c.db);
    }
}

TEST (NamModel, PassesALowSineAtUnityBehindItsHeadStart)
{
    auto ap = makePrepared (192000.0, 512);
    auto& a = *ap;
    a.setModel (std::make_unique<SpyModel> (48000.0), -7.0);

    const double w = 2.0 * M_PI * 200.0 / 192000.0;
    std::vector<float> out;
    for (int b = 0; b < 200; ++b)
    {
        std::vector<float> block (512);
        for (int i = 0; i < 512; ++i)
            block[(size_t) i] = 0.5f * (float) std::sin (w * (b * 512 + i));
        a.process (block.data(), 512);
        if (b == 0)
        {
            for (int i = 0; i < amp::NamModel::ringHeadStart; ++i)
                ASSERT_EQ (block[(size_t) i], 0.0f) << i;
        }
        out.insert (out.end(), block.begin(), block.end());
    }
    float peak = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    EXPECT_NEAR (peak, 0.5f, 0.02f);
}

TEST (NamModel, RemovingTheModelSilencesTheNextBlock)
{
    auto ap = makePrepared();
    auto& a = *ap;
    a.setModel (std::make_unique<SpyModel> (48000.0), -7.0);
    std::vector<float> block (512, 0.3f);
    a.process (block.data(), 512);
    a.setModel (nullptr, -7.0);
    block.assign (512, 0.3f);
    a.process (block.data(), 512);
    for (float v : block)
        ASSERT_EQ (v, 0.0f);
}

// A model that, once inside its process call, stays there until the test
// lets it go; it touches none of its own members after it has been let go,
// so that a model freed under it shows as a flag, not as a crash.
struct HeldModel : nam::DSP
{
    explicit HeldModel (double rate) : nam::DSP (1, 1, rate) {}
    ~HeldModel() override
    {
        if (inside.load())
            destroyedWhileRunning = true;
    }

    void process (float** input, float** output, int frames) override
    {
        inside = true;
        entered = true;
        {
            // The stall is the test's own doing: the real-time sanitizer
            // is told so, and still watches the product code around it.
#if GRIVO_TEST_UNDER_RTSAN
            __rtsan::ScopedDisabler stallIsTheTestsOwn;
#endif
            while (! released.load())
                std::this_thread::yield();
        }
        for (int i = 0; i < frames; ++i)
            output[0][i] = input[0][i];
        inside = false;
    }

    static inline std::atomic<bool> inside { false }, entered { false }, released { false }, destroyedWhileRunning { false };
};

// The audio thread is held inside the old model while the message thread
// swaps in a new one: the swap must wait for the audio thread to leave before
// it frees the old model, and finish once it has.
TEST (NamModel, NeverDestroysAModelWhileTheAudioThreadRunsIt)
{
    auto ap = makePrepared (96000.0, 256);
    auto& a = *ap;
    a.setModel (std::make_unique<HeldModel> (48000.0), -7.0);

    std::thread audio ([&]
    {
        std::vector<float> block (256, 0.1f);
        a.process (block.data(), 256);
    });
    while (! HeldModel::entered.load())
        std::this_thread::yield();

    std::atomic<bool> swapped { false };
    std::thread message ([&]
    {
        a.setModel (std::make_unique<SpyModel> (48000.0), -7.0);
        swapped = true;
    });
    // A swap that does not wait frees the held model at once; give it time to.
    const auto start = std::chrono::steady_clock::now();
    while (! swapped.load() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds (500))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_FALSE (HeldModel::destroyedWhileRunning.load()) << "the model was freed under the audio thread";
    EXPECT_FALSE (swapped.load()) << "the swap did not wait for the audio thread";

    HeldModel::released = true;
    audio.join();
    message.join();
    EXPECT_TRUE (swapped.load());
    EXPECT_FALSE (HeldModel::destroyedWhileRunning.load());
}

TEST (NamModel, KnobsArriveThroughSetParamAndSurvivePrepare)
{
    amp::NamModel a;
    for (float* knob : { &a.inputDb, &a.bass, &a.mid, &a.treble, &a.outputDb })
        EXPECT_EQ (*knob, 0.0f); // the processor pushes the values before the first block

    a.prepare (96000.0, 256);
    std::vector<float> block (64, 0.0f);
    a.process (block.data(), 64);
    ASSERT_FALSE (a.dirty);

    for (int index : { -1, 5, 100 })
        a.setParam (index, 3.0f);
    a.setParam (0, 0.0f);
    EXPECT_FALSE (a.dirty) << "unknown indices and unchanged values change nothing";

    a.setParam (0, -6.0f);
    a.setParam (3, 8.0f);
    EXPECT_TRUE (a.dirty);
    a.prepare (48000.0, 128);
    EXPECT_EQ (a.inputDb, -6.0f);
    EXPECT_EQ (a.treble, 8.0f);
    EXPECT_FLOAT_EQ (a.inputGain.value, std::pow (10.0f, -6.0f / 20.0f));
}
