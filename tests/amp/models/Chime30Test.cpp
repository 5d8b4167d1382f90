// Chime 30: the channel choice and its crossfade, and the CUT sweep.
#include "amp/models/Chime30Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace chime30_test
{

using namespace circuit_test;

namespace
{
constexpr double rate = 96000.0;

// reset comes last, so the channel mixes stand at their ends and no crossfade runs unless a test
// changes knob 4 afterwards.
std::unique_ptr<amp::Chime30Model> chime (float ch, float treble = 6.0f)
{
    auto m = std::make_unique<amp::Chime30Model>();
    m->prepare (rate, 512);
    m->setParam (4, ch);
    m->setParam (1, treble);
    m->reset();
    return m;
}
} // namespace

TEST (Chime30, OnlyChannelOneIsTopBoost)
{
    struct Case { float ch; bool topBoost; };
    // The knob is taken to the nearest whole channel: 0.5 and 1.4 count as 1, while 0.49 and 1.6
    // do not. Both other channels, and a value below the range, land on the normal side.
    const Case cases[] = { { 0.0f, false }, { 0.49f, false }, { 0.5f, true }, { 1.0f, true }, { 1.4f, true },
                           { 1.6f, false }, { 2.0f, false }, { -1.0f, false } };
    for (const auto& c : cases)
    {
        auto m = chime (c.ch);
        EXPECT_EQ (m->topBoostMix.value, c.topBoost ? 1.0f : 0.0f) << c.ch;
        EXPECT_EQ (m->normalMix.value, c.topBoost ? 0.0f : 1.0f) << c.ch;
    }
}

TEST (Chime30, TrebleActsOnTheTopBoostChannelOnly)
{
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (9600, 2000.0, rate, 0.2f);
    // Equal to the last bit, so with its mix at 0 the top boost path must add nothing at all,
    // whatever its treble is set to.
    EXPECT_EQ (processed (*chime (0.0f, 0.0f), in), processed (*chime (0.0f, 10.0f), in));
    const auto dark = processed (*chime (1.0f, 0.0f), in), bright = processed (*chime (1.0f, 10.0f), in);
    EXPECT_GT (rms (bright, 4800), 1.5 * rms (dark, 4800));
}

TEST (Chime30, ChannelChangeCrossfadesOverTwentyMilliseconds)
{
    juce::ScopedNoDenormals noDenormals;
    auto m = chime (0.0f);
    // Without a reset the mixes glide from their old ends. The 1920 samples that follow are one
    // time constant, which should bring them to about 0.632 and 0.368.
    m->setParam (4, 1.0f);
    auto x = sine ((int) (0.02 * rate), 440.0, rate, 0.2f);
    m->process (x.data(), (int) x.size());
    const float oneTimeConstant = 1.0f - std::exp (-1.0f);
    EXPECT_NEAR (m->topBoostMix.value, oneTimeConstant, 0.01f);
    EXPECT_NEAR (m->normalMix.value, 1.0f - oneTimeConstant, 0.01f);
    // The gains themselves add up to 1, not their squares, which holds all along the fade only if
    // both glides move at the same pace.
    EXPECT_NEAR (m->topBoostMix.value + m->normalMix.value, 1.0f, 1e-5f);

    auto y = sine ((int) (0.2 * rate), 440.0, rate, 0.2f);
    m->process (y.data(), (int) y.size());
    // Some eleven time constants in, about 0.00002 is left. A lower limit is asked for, not 1
    // itself, because a float glide can stop just short of its target.
    EXPECT_GT (m->topBoostMix.value, 0.9999f);
}

TEST (Chime30, CutSweepsTheLowPassInSubBlockSteps)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { float cut; double hz; };
    // The sweep is geometric: halfway stands at the root of 12000 x 2000, about 4899 Hz, not at
    // the mean of 7000.
    const Case cases[] = { { 0.0f, 12000.0 }, { 5.0f, 4898.98 }, { 10.0f, 2000.0 } };
    for (const auto& c : cases)
    {
        auto m = std::make_unique<amp::Chime30Model>();
        m->prepare (rate, 512);
        m->setParam (3, 0.0f);
        m->reset();
        // Every case must start from exactly 12000, the value the hand-worked glide below begins
        // with.
        ASSERT_EQ (m->cutLp.freq, 12000.0);

        m->setParam (3, c.cut);
        auto x = sine (130, 440.0, rate, 0.1f);
        m->process (x.data(), 130);   // sub-blocks of 64, 64 and 2
        const float k = m->cutFreq.coef;
        // The target is read from the model, so this part tests only the stepping; the knob's law
        // is tested by the settled frequency at the end.
        const float target = m->cutFreq.target;
        float v = 12000.0f;
        // Each step multiplies the remaining distance in Hz by k to the power of its length, so
        // the glide itself runs linearly in frequency even though the knob's law is geometric.
        for (int len : { 64, 64, 2 })
            v = target + (v - target) * std::pow (k, (float) len);
        EXPECT_FLOAT_EQ (m->cutFreq.value, v);
        // Exact, so the filter must have been retuned for the short last sub-block too.
        EXPECT_EQ (m->cutLp.freq, (double) v);

        auto y = sine ((int) (0.3 * rate), 440.0, rate, 0.1f);
        m->process (y.data(), (int) y.size());
        EXPECT_NEAR (m->cutLp.freq, c.hz, 0.01 * c.hz) << c.cut;
    }
}

TEST (Chime30, SagMakeUp)
{
    amp::Chime30Model m;
    m.prepare (rate, 512);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.makeupDb, 3.6000001f);
    // Ties the number to the sag curve, which therefore has to give about -6 at 0: 0.6 x 6 = 3.6.
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, -0.6f * m.powerAmp.sag.computer.curve (0.0f), 1e-5f);
}
} // namespace chime30_test
