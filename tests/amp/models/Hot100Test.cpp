// Hot 100: the channel's gain laws and which stages each channel uses.
#include "amp/models/Hot100Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using namespace circuit_test;

TEST (Hot100, ChannelSetsGainLawAndStages)
{
    struct Case { float ch; float preamp; float preampDb; float brightDb; float clipMix; float v4Mix; float chGain; };
    const Case cases[] = {
        { 0.0f, 0.0f, -30.0f, 8.0f, 0.0f, 0.0f, 2.5f },
        { 0.0f, 10.0f, 4.0f, 2.0f, 0.0f, 0.0f, 2.5f },
        { 1.0f, 0.0f, -30.0f, 2.0f, 1.0f, 0.0f, 1.0f },
        { 1.0f, 10.0f, 14.0f, 2.0f, 1.0f, 0.0f, 1.0f },
        { 2.0f, 0.0f, -30.0f, 2.0f, 1.0f, 1.0f, 1.0f },
        { 2.0f, 10.0f, 22.0f, 2.0f, 1.0f, 1.0f, 1.0f },
        { 2.0f, 5.0f, -4.0f, 2.0f, 1.0f, 1.0f, 1.0f },
        // out of range: the overdrive law without the fourth stage
        { 3.0f, 10.0f, 22.0f, 2.0f, 1.0f, 0.0f, 1.0f },
        { -1.0f, 10.0f, 22.0f, 2.0f, 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        amp::Hot100Model m;
        m.prepare (96000.0, 512);
        m.setParam (6, c.ch);
        m.setParam (0, c.preamp);
        m.reset();
        EXPECT_NEAR (20.0f * std::log10 (m.preampGain.value), c.preampDb, 1e-4f) << c.ch << "/" << c.preamp;
        EXPECT_NEAR (m.bright.gainDb, c.brightDb, 1e-5) << c.ch << "/" << c.preamp;
        EXPECT_EQ (m.clipMix.value, c.clipMix) << c.ch;
        EXPECT_EQ (m.v4Mix.value, c.v4Mix) << c.ch;
        EXPECT_EQ (m.chGain.value, c.chGain) << c.ch;
    }
}

TEST (Hot100, SettledChannelsTakeTheirStagesInAndOut)
{
    // In CLEAN neither the shaper nor the fourth stage reach the output, so
    // their bias states may differ without changing a sample; in OVERDRIVE they do.
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (9600, 330.0, 96000.0, 0.5f);
    for (float ch : { 0.0f, 1.0f, 2.0f })
    {
        amp::Hot100Model a, b;
        for (auto* m : { &a, &b })
        {
            m->prepare (96000.0, 512);
            m->setParam (6, ch);
            m->reset();
        }
        b.triode4.bias = -0.3f;
        const bool v4Heard = ch == 2.0f;
        EXPECT_EQ (processed (a, in) != processed (b, in), v4Heard) << ch;
    }
}

TEST (Hot100, PresenceAndSagMakeUp)
{
    amp::Hot100Model m;
    m.prepare (96000.0, 512);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.makeupDb, 2.1728573f);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, -0.6f * m.powerAmp.sag.computer.curve (0.0f), 1e-5f);
    m.setParam (5, 10.0f);
    m.reset();
    EXPECT_NEAR (m.presence.gainDb, 8.5, 1e-5);
}
