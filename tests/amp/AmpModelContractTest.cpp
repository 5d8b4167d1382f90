// Rules every amplifier model follows, whatever its circuit: how knob values
// arrive, what prepare restores, and how mono and stereo processing relate.
#include "amp/AmpRegistry.h"
#include "amp/models/Bass300Model.h"
#include "amp/models/Bass800Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/RackDiModel.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    template <typename Model>
    class AmpModelContract : public ::testing::Test {};

    using AllModels = ::testing::Types<amp::Black65Model, amp::Chime30Model, amp::Super59Model,
                                       amp::SuperBass70Model, amp::Crystal120Model, amp::Lead2203Model,
                                       amp::SuperBass80Model, amp::JubileeModel, amp::Hot100Model,
                                       amp::Dual100Model, amp::Block120Model, amp::Bass300Model,
                                       amp::Bass800Model, amp::RackDiModel>;
    TYPED_TEST_SUITE (AmpModelContract, AllModels, );

    std::vector<float> testSignal (int n, float amplitude)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) (std::sin (0.031 * i) + 0.3 * std::sin (0.27 * i + 1.0));
        return x;
    }

    // A knob value inside the entry's range, different from its default.
    float otherValue (const amp::ParamSpec& p)
    {
        return p.defaultValue == p.max ? p.min : p.max;
    }

TYPED_TEST (AmpModelContract, ConstructedAtDefaults)
{
    TypeParam m;
    const auto list = m.params();
    ASSERT_EQ (list.size(), m.knobs.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (m.knobs[i], list[i].defaultValue) << m.id() << "." << list[i].id;
    EXPECT_TRUE (m.dirty);
    EXPECT_EQ (m.sampleRate, 192000.0);
    EXPECT_EQ (m.cabinet, 4);
}

TYPED_TEST (AmpModelContract, SetParamStoresChangesAndDropsTheRest)
{
    juce::ScopedNoDenormals noDenormals;
    TypeParam m;
    m.prepare (96000.0, 256);
    auto x = testSignal (64, 0.1f);
    m.process (x.data(), (int) x.size());
    ASSERT_FALSE (m.dirty) << "process computes its targets once";

    const int count = (int) m.params().size();
    const auto before = m.knobs;
    for (int index : { -1, count, count + 5, -100000 })
    {
        m.setParam (index, 3.25f);
        EXPECT_FALSE (m.dirty) << "index " << index;
        EXPECT_EQ (m.knobs, before) << "index " << index;
    }

    m.setParam (0, m.knobs[0]);
    EXPECT_FALSE (m.dirty) << "an unchanged value is no change";

    // stored as given, without clamping to the entry's range
    m.setParam (count - 1, 1234.5f);
    EXPECT_TRUE (m.dirty);
    EXPECT_EQ (m.knobs[(size_t) count - 1], 1234.5f);

    m.process (x.data(), (int) x.size());
    EXPECT_FALSE (m.dirty);
}

// The circuit models start every preparation from their defaults (the
// processor pushes the knobs again); the capture amplifier, which keeps its
// knobs through a preparation, is checked in its own tests.
TYPED_TEST (AmpModelContract, PrepareRestoresDefaults)
{
    TypeParam m;
    const auto list = m.params();
    for (size_t i = 0; i < list.size(); ++i)
        m.setParam ((int) i, otherValue (list[i]));
    m.prepare (48000.0, 512);
    EXPECT_EQ (m.sampleRate, 48000.0);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (m.knobs[i], list[i].defaultValue) << m.id() << "." << list[i].id;
}

TYPED_TEST (AmpModelContract, DefaultsNeedNoPush)
{
    // A prepared model with no setParam call sounds like one that was given
    // every default explicitly.
    juce::ScopedNoDenormals noDenormals;
    TypeParam untouched, pushed;
    untouched.prepare (96000.0, 512);
    pushed.prepare (96000.0, 512);
    const auto list = pushed.params();
    for (size_t i = 0; i < list.size(); ++i)
        pushed.setParam ((int) i, list[i].defaultValue);

    auto a = testSignal (512, 0.3f);
    auto b = a;
    untouched.process (a.data(), (int) a.size());
    pushed.process (b.data(), (int) b.size());
    EXPECT_EQ (a, b);
}

TYPED_TEST (AmpModelContract, StereoProcessingOfAMonoModelCopiesTheMonoResult)
{
    juce::ScopedNoDenormals noDenormals;
    TypeParam mono, stereo;
    if (mono.isStereo())
        GTEST_SKIP() << "a stereo model has two different outputs";
    mono.prepare (96000.0, 1024);
    stereo.prepare (96000.0, 1024);

    auto x = testSignal (1000, 0.5f);
    auto left = x;
    std::vector<float> right (x.size(), 7.0f);
    mono.process (x.data(), (int) x.size());
    stereo.processStereo (left.data(), right.data(), (int) left.size());
    EXPECT_EQ (left, x);
    EXPECT_EQ (right, x);
}

// The stages run in sub-blocks and the supply moves once per short run, both
// counted from the start of each call. How the host cuts its blocks must not
// change the sound beyond the supply's extrapolation: a driven signal played
// in one call and in calls of uneven lengths (a single sample, lengths that
// end inside a run or a sub-block) stays within -90 dB of its peak (the
// models without a supply come out the same to the bit, the sagging ones
// about -100 dB). A run or
// sub-block that lost its state, stepped a glide twice or read a stale
// supply level shows far above that.
TYPED_TEST (AmpModelContract, HowTheHostCutsBlocksDoesNotChangeTheSound)
{
    juce::ScopedNoDenormals noDenormals;
    TypeParam whole, cut;
    for (auto* m : { &whole, &cut })
        m->prepare (96000.0, 512);

    const auto x = testSignal (6000, 0.8f);
    auto a = x, b = x;
    whole.process (a.data(), (int) a.size());
    int at = 0;
    for (int i = 0; at < (int) b.size(); ++i)
    {
        static const int lengths[] = { 1, 15, 17, 63, 100, 3, 256, 31 };
        const int n = std::min (lengths[i % 8], (int) b.size() - at);
        cut.process (b.data() + at, n);
        at += n;
    }

    float peak = 0.0f, largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (b[i])) << whole.id() << " sample " << i;
        peak = std::max (peak, std::abs (a[i]));
        largest = std::max (largest, std::abs (a[i] - b[i]));
    }
    ASSERT_GT (peak, 0.01f) << whole.id();
    EXPECT_LT (20.0 * std::log10 ((double) largest / (double) peak + 1e-30), -90.0) << whole.id();
}
} // namespace
