// Bass 800: the documented gains of its controls, the voicing switches'
// glides and the bounds its clippers keep.
#include "amp/models/Bass800Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using namespace circuit_test;

namespace
{
// Amplitude ratio, hence the factor 20: 0.25 gives about -12.04. The argument must be above zero.
float db (float gain) { return 20.0f * std::log10 (gain); }
}

TEST (Bass800, DefaultsAreUnityAndFlat)
{
    amp::Bass800Model m;
    m.prepare (96000.0, 512);
    // prepare alone has to leave the glides standing on their targets: the test calls neither
    // reset nor process before reading them.
    EXPECT_NEAR (m.volGain.value, 1.0f, 1e-6f);
    EXPECT_NEAR (m.masterGain.value, 0.25f, 1e-7f);
    for (auto* b : { &m.loCut, &m.contourPeak, &m.hiBoostShelf, &m.bassShelf, &m.loMidPeak, &m.hiMidPeak, &m.trebleShelf })
        EXPECT_EQ (b->gainDb, 0.0);
    // The first check ties the make-up to the compressor's curve and the second pins the number,
    // so curve (0) has to be -1.5: 0.6 x 1.5 = 0.9.
    EXPECT_FLOAT_EQ (m.makeupDb, -0.6f * m.comp.curve (0.0f));
    EXPECT_FLOAT_EQ (m.makeupDb, 0.9f);
}

TEST (Bass800, KnobLawsAtTheirEnds)
{
    // inDb tells how a glide stores its value: the tone glides hold decibels, the gain glides a
    // linear factor that db() converts before the comparison. Index 8 appears with two glides
    // because that one knob moves both.
    struct Case { int index; float value; amp::Glide amp::Bass800Model::* glide; float expectDb; bool inDb; };
    const Case cases[] = {
        { 0, 0.0f, &amp::Bass800Model::volGain, -12.0f, false },
        { 0, 10.0f, &amp::Bass800Model::volGain, 18.0f, false },
        { 8, 0.0f, &amp::Bass800Model::boostGain, 0.0f, false },
        { 8, 0.0f, &amp::Bass800Model::boostTrim, 0.0f, false },
        { 8, 10.0f, &amp::Bass800Model::boostGain, 24.0f, false },
        { 8, 10.0f, &amp::Bass800Model::boostTrim, -14.0f, false },
        { 7, 0.0f, &amp::Bass800Model::bassDb, -12.0f, true },
        { 6, 10.0f, &amp::Bass800Model::loMidDb, 12.0f, true },
        { 5, 0.0f, &amp::Bass800Model::hiMidDb, -12.0f, true },
        { 4, 10.0f, &amp::Bass800Model::trebleDb, 14.0f, true },
        { 4, 0.0f, &amp::Bass800Model::trebleDb, -14.0f, true },
    };
    for (const auto& c : cases)
    {
        amp::Bass800Model m;
        m.prepare (96000.0, 512);
        m.setParam (c.index, c.value);
        // Jumps the glide onto the target that setParam gave it, so its end value can be read
        // without processing audio.
        m.reset();
        const float v = (m.*c.glide).value;
        EXPECT_NEAR (c.inDb ? v : db (v), c.expectDb, 1e-4f) << "index " << c.index << " at " << c.value;
    }
}

TEST (Bass800, VoicingSwitchesGlideInSubBlockSteps)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { int index; amp::Glide amp::Bass800Model::* glide; amp::Biquad amp::Bass800Model::* section; float onDb; };
    const Case cases[] = {
        { 1, &amp::Bass800Model::loCutDb, &amp::Bass800Model::loCut, -12.0f },
        { 2, &amp::Bass800Model::contourDb, &amp::Bass800Model::contourPeak, -10.0f },
        { 3, &amp::Bass800Model::hiBoostDb, &amp::Bass800Model::hiBoostShelf, 8.0f },
    };
    const double rate = 96000.0;
    for (const auto& c : cases)
    {
        amp::Bass800Model m;
        m.prepare (rate, 512);
        // No reset follows: the glide has to start from 0 dB for the steps worked out below.
        m.setParam (c.index, 1.0f);

        // 130 samples are sub-blocks of 64, 64 and 2; the section follows the
        // glide's value at the start of the last one.
        auto x = sine (130, 100.0, rate, 0.1f);
        m.process (x.data(), 130);
        const float k = (m.*c.glide).coef;
        // n samples shrink the distance to the target by k to the power n. With a 20 ms time
        // constant k^64 is about 0.967, so the -12 dB switch stands near -0.39 after 64 samples,
        // -0.77 after 128 and -0.79 after 130.
        const float expected = c.onDb + (0.0f - c.onDb) * std::pow (k, 64.0f);
        const float afterTwo = c.onDb + (expected - c.onDb) * std::pow (k, 64.0f);
        const float afterThree = c.onDb + (afterTwo - c.onDb) * std::pow (k, 2.0f);
        EXPECT_FLOAT_EQ ((m.*c.glide).value, afterThree);
        EXPECT_EQ ((m.*c.section).gainDb, (double) afterThree);

        // 20 ms is one time constant; 200 ms is there.
        auto y = sine ((int) (0.02 * rate) - 130, 100.0, rate, 0.1f);
        // The 130 samples already played are taken off the length, so both calls together make 20
        // ms; the -12 dB switch is then near -7.59.
        m.process (y.data(), (int) y.size());
        EXPECT_NEAR ((m.*c.glide).value, c.onDb * (1.0f - std::exp (-1.0f)), 0.05f);
        auto z = sine ((int) (0.18 * rate), 100.0, rate, 0.1f);
        // Brings the total to ten time constants, which leave about 0.0005 dB of a 12 dB move.
        m.process (z.data(), (int) z.size());
        EXPECT_NEAR ((m.*c.section).gainDb, c.onDb, 0.01);
    }
}

TEST (Bass800, ClippersBoundTheOutputAndSilenceSettles)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = 96000.0;
    amp::Bass800Model m;
    m.prepare (rate, 512);
    setAll (m, true);
    auto loud = processed (m, sine (48000, 80.0, rate, 1000.0f));
    // within +-1 ahead of the output filters, whose overshoot and the factor 1.6 follow
    EXPECT_LT (peak (loud), 1.6f * 1.3f);

    // The boost stage leaves a tiny static offset that the output high-pass removes.
    m.setParam (8, 3.0f);
    // Runs on without a reset, so the loud run's state and the glide of knob 8 have until sample
    // 90000, over 0.9 s, to die away.
    auto silence = processed (m, std::vector<float> (96000, 0.0f));
    EXPECT_LT (peak (silence, 90000), 1.0e-6f);
}
