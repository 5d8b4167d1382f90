// Block 120: which channel runs, the lead-mix glide and its two ends, and
// the switches of the rhythm channel.
#include "amp/models/Block120Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace block120_test
{

using namespace circuit_test;

namespace
{
constexpr double rate = 96000.0;

std::unique_ptr<amp::Block120Model> block120 (float ch)
{
    auto m = std::make_unique<amp::Block120Model>();
    m->prepare (rate, 512);
    m->setParam (11, ch);
    m->reset();
    return m;
}

struct ChannelState
{
    float bias[4];
    double filter[3];
    float gain;
};

ChannelState rhythmState (const amp::Block120Model& m)
{
    return { { m.rhythm1.bias, m.rhythm2.bias, m.rhythm3.bias, 0.0f }, { m.r1Hp.s1, m.r2Hp.s1, m.r3Lp.s1 }, m.rhythmGain.value };
}

ChannelState leadState (const amp::Block120Model& m)
{
    return { { m.lead1.bias, m.lead2.bias, m.lead3.bias, m.lead5.bias }, { m.l1Hp.s1, m.l3Lp.s1, m.l4Lp.s1 }, m.leadGain.value };
}

bool same (const ChannelState& a, const ChannelState& b)
{
    return std::equal (a.bias, a.bias + 4, b.bias) && std::equal (a.filter, a.filter + 3, b.filter) && a.gain == b.gain;
}
} // namespace

TEST (Block120, SettledSelectionRunsOnlyItsChannel)
{
    juce::ScopedNoDenormals noDenormals;
    for (float ch : { 0.0f, 1.0f })
    {
        auto m = block120 (ch);
        // the rhythm gain glide would move if the rhythm channel ran
        m->setParam (0, 10.0f);
        m->setParam (3, 10.0f);
        const auto rhythmBefore = rhythmState (*m), leadBefore = leadState (*m);
        auto x = sine (9600, 220.0, rate, 0.8f);
        runBlocks (*m, x);
        const bool lead = ch == 1.0f;
        EXPECT_EQ (same (rhythmState (*m), rhythmBefore), lead) << ch;
        EXPECT_EQ (same (leadState (*m), leadBefore), ! lead) << ch;
    }
}

TEST (Block120, LeadMixReachesZeroButStallsBelowOne)
{
    // Toward rhythm the glide underflows to exactly 0 once denormals are
    // flushed, and the lead channel stops. Toward lead it settles a hair
    // below 1, so both channels keep running.
    juce::ScopedNoDenormals noDenormals;
    auto m = block120 (1.0f);
    m->setParam (11, 0.0f);
    auto x = sine ((int) (2.0 * rate), 220.0, rate, 0.3f);
    runBlocks (*m, x, 960);
    EXPECT_EQ (m->leadMix.value, 0.0f);
    const auto leadParked = leadState (*m);
    auto more = sine (4800, 220.0, rate, 0.3f);
    runBlocks (*m, more);
    EXPECT_TRUE (same (leadState (*m), leadParked));

    m->setParam (11, 1.0f);
    auto back = sine ((int) (2.0 * rate), 220.0, rate, 0.3f);
    runBlocks (*m, back, 960);
    EXPECT_LT (m->leadMix.value, 1.0f);
    EXPECT_NEAR (m->leadMix.value, 0.99994f, 0.00003f);
    const auto rhythmBefore = rhythmState (*m);
    runBlocks (*m, more);
    EXPECT_FALSE (same (rhythmState (*m), rhythmBefore));

    // reset puts it exactly on its target again
    m->reset();
    EXPECT_EQ (m->leadMix.value, 1.0f);
}

TEST (Block120, ChannelChangeCrossfadesOverTwentyMilliseconds)
{
    juce::ScopedNoDenormals noDenormals;
    auto m = block120 (0.0f);
    m->setParam (11, 1.0f);
    auto x = sine ((int) (0.02 * rate), 220.0, rate, 0.3f);
    m->process (x.data(), (int) x.size());
    EXPECT_NEAR (m->leadMix.value, 1.0f - std::exp (-1.0f), 0.005f);
}

TEST (Block120, BrightAndCrunchBelongToTheRhythmChannel)
{
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (9600, 2000.0, rate, 0.05f);
    for (int index : { 1, 2 })
    {
        // heard in RHYTHM
        auto off = block120 (0.0f), on = block120 (0.0f);
        on->setParam (index, 1.0f);
        on->reset();
        EXPECT_NE (processed (*off, in), processed (*on, in)) << index;

        // not in LEAD
        auto leadOff = block120 (1.0f), leadOn = block120 (1.0f);
        leadOn->setParam (index, 1.0f);
        leadOn->reset();
        EXPECT_EQ (processed (*leadOff, in), processed (*leadOn, in)) << index;
    }
    auto m = block120 (0.0f);
    m->setParam (1, 1.0f);
    m->reset();
    EXPECT_EQ (m->bright.gainDb, 6.0);
}

TEST (Block120, PresenceAndResonanceRunFromFlatToNineDecibels)
{
    struct Case { float value; double db; };
    for (const Case c : { Case { 0.0f, 0.0 }, Case { 5.0f, 4.5 }, Case { 10.0f, 9.0 } })
    {
        auto m = block120 (1.0f);
        m->setParam (9, c.value);
        m->setParam (10, c.value);
        m->reset();
        EXPECT_NEAR (m->resonance.gainDb, c.db, 1e-5);
        EXPECT_NEAR (m->presence.gainDb, c.db, 1e-5);
    }
    amp::Block120Model m;
    m.prepare (rate, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 2.1728573f, 1e-5f);
}
} // namespace block120_test
