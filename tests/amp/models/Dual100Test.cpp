// Dual 100: the voicing table of MODE and the rectifier's sag settings.
#include "amp/models/Dual100Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace dual100_test
{

using namespace circuit_test;

namespace
{
constexpr double rate = 96000.0;
}

// Parameters are set after prepare and before reset, so the smoothed values can be read as already
// settled, without playing a sample. The rectifier changes only the output level, scaling it by
// 0.82 in both modes: 0.95 becomes 0.779 and 1.32 becomes 1.0824.
TEST (Dual100, ModeAndRectifierSetTheVoicing)
{
    struct Case { float mode, rect; float gainDb, brightDb, midDb, lowDb, topDb, outLevel; };
    const Case cases[] = {
        { 1.0f, 0.0f, 20.0f, 3.0f, -4.5f, 4.5f, 2.5f, 0.95f },
        { 1.0f, 1.0f, 20.0f, 3.0f, -4.5f, 4.5f, 2.5f, 0.779f },
        { 0.0f, 0.0f, 14.0f, 1.5f, -1.0f, 2.5f, 0.0f, 1.32f },
        { 0.0f, 1.0f, 14.0f, 1.5f, -1.0f, 2.5f, 0.0f, 1.0824001f },
    };
    for (const auto& c : cases)
    {
        amp::Dual100Model m;
        m.prepare (rate, 512);
        m.setParam (0, 10.0f);
        m.setParam (6, c.mode);
        m.setParam (7, c.rect);
        m.reset();
        // The smoothed gain is linear, so 20 dB reads as a value of 10.
        EXPECT_NEAR (20.0f * std::log10 (m.preampGain.value), c.gainDb, 1e-4f);
        EXPECT_NEAR (m.bright.gainDb, c.brightDb, 1e-6);
        EXPECT_NEAR (m.midScoop.gainDb, c.midDb, 1e-6);
        EXPECT_NEAR (m.lowPeak.gainDb, c.lowDb, 1e-6);
        EXPECT_NEAR (m.topPeak.gainDb, c.topDb, 1e-6);
        EXPECT_FLOAT_EQ (m.outLevel.value, c.outLevel);
    }
}

TEST (Dual100, RectifierSwitchesTheSagAtOnceAndGlidesTheLevel)
{
    juce::ScopedNoDenormals noDenormals;
    amp::Dual100Model m;
    m.prepare (rate, 512);
    EXPECT_EQ (m.rectState, 0);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.computer.thresholdDb, -12.0f);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.makeupDb, 1.5428572f);

    auto loud = sine (9600, 110.0, rate, 0.8f);
    // The sag has to be working before the switch; with no reduction, the later check that it
    // carries over would prove nothing.
    runBlocks (m, loud);
    const float reduction = m.powerAmp.sag.computer.gainReductionDb;
    ASSERT_LT (reduction, 0.0f);
    const float levelBefore = m.outLevel.value;

    m.setParam (7, 1.0f);
    EXPECT_EQ (m.rectState, 0) << "a change waits for the next block";
    // An empty block takes up the waiting change without advancing any sample, so the compressor's
    // reduction and the level can be compared exactly across the switch.
    m.process (nullptr, 0);
    EXPECT_EQ (m.rectState, 1);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.computer.thresholdDb, -17.0f);
    EXPECT_FLOAT_EQ (m.powerAmp.sag.computer.ratio, 3.2f);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 4.95f, 1e-5f);
    EXPECT_EQ (m.powerAmp.sag.computer.gainReductionDb, reduction);
    EXPECT_EQ (m.outLevel.value, levelBefore);
    EXPECT_FLOAT_EQ (m.outLevel.target, 0.779f);

    auto more = sine ((int) (0.02 * rate), 110.0, rate, 0.8f);
    m.process (more.data(), (int) more.size());
    // 20 ms is one time constant of the glide: 0.171 * 0.368 = 0.063 of the step is left, so the
    // level stands near 0.842.
    EXPECT_NEAR (m.outLevel.value, 0.779f + (0.95f - 0.779f) * std::exp (-1.0f), 0.002f);
}

TEST (Dual100, ValveRectifierSagsDeeper)
{
    juce::ScopedNoDenormals noDenormals;
    double meanReduction[2] {};
    for (int rect : { 0, 1 })
    {
        amp::Dual100Model m;
        m.prepare (rate, 512);
        m.setParam (7, (float) rect);
        m.reset();
        auto x = sine (48000, 110.0, rate, 0.8f);
        for (size_t off = 0; off < x.size(); off += 480)
        {
            m.process (x.data() + off, 480);
            // Both settings add up 100 readings, one after each 480-sample block, so the sums
            // compare as means would. Reductions are negative dB, so deeper sag gives the smaller
            // sum.
            meanReduction[rect] += m.powerAmp.sag.sagDb;
        }
    }
    EXPECT_LT (meanReduction[1], meanReduction[0]);
}

TEST (Dual100, ModeChangeMovesTheFiltersPerSubBlock)
{
    juce::ScopedNoDenormals noDenormals;
    amp::Dual100Model m;
    m.prepare (rate, 512);
    m.setParam (6, 0.0f);
    auto x = sine (130, 220.0, rate, 0.1f);
    m.process (x.data(), 130);
    // 2 x 64 + 2 samples of glide toward VINTAGE
    const float k = m.midDb.coef;
    float v = -4.5f;
    // Each sub-block moves the gain in one step by the per-sample coefficient raised to its
    // length. The comparison is exact, so this must round as the model does, sub-block by
    // sub-block; one power of 130 could differ in the last bits.
    for (int len : { 64, 64, 2 })
        v = -1.0f + (v - -1.0f) * std::pow (k, (float) len);
    EXPECT_EQ (m.midScoop.gainDb, (double) v);
    // Long enough for the 3.5 dB mid move to shrink below 0.001 dB, which takes a little over
    // eight time constants.
    auto y = sine ((int) (0.2 * rate), 220.0, rate, 0.1f);
    m.process (y.data(), (int) y.size());
    EXPECT_NEAR (m.midScoop.gainDb, -1.0, 1e-3);
    EXPECT_NEAR (m.topPeak.gainDb, 0.0, 1e-3);
}
} // namespace dual100_test
