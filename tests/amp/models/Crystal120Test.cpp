// Crystal 120: where its two outputs differ, the mono fold-down, the delay
// lines' sizes and the output bound.
#include "amp/models/Crystal120Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace crystal120_test
{

using namespace circuit_test;

namespace
{
constexpr double rate = 96000.0;

struct StereoOut { std::vector<float> left, right; };

StereoOut playStereo (amp::Crystal120Model& m, const std::vector<float>& in, int block = 480)
{
    StereoOut o { in, std::vector<float> (in.size(), 123.0f) };
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        m.processStereo (o.left.data() + off, o.right.data() + off, n);
    }
    return o;
}

double rmsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < a.size(); ++i)
        s += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return std::sqrt (s / (double) (a.size() - from));
}

std::vector<float> guitar (int n)
{
    auto x = sine (n, 196.0, rate, 0.3f);
    const auto y = sine (n, 1244.5, rate, 0.1f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += y[i];
    return x;
}
} // namespace

TEST (Crystal120, EffectDecidesWhetherTheSidesDiffer)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { int effect; bool sidesDiffer; };
    const Case cases[] = { { 0, false }, { 1, true }, { 2, false } };
    const auto in = guitar (48000);
    for (const auto& c : cases)
    {
        amp::Crystal120Model m;
        m.prepare (rate, 512);
        m.setParam (8, (float) c.effect);
        m.reset();
        const auto out = playStereo (m, in);
        const double level = rms (out.left, 9600);
        ASSERT_GT (level, 0.01) << c.effect;
        if (c.sidesDiffer)
        {
            EXPECT_GT (rmsDifference (out.left, out.right, 9600), 0.05 * level) << c.effect;
        }
        else
        {
            EXPECT_EQ (out.left, out.right) << c.effect;
        }
    }
}

TEST (Crystal120, VibratoCarriesNoDrySignal)
{
    // With the modulation depth at 0 the vibrato tap is the dry signal
    // delayed by 5 ms, and nothing else.
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (19200, 196.0, rate, 0.3f);
    amp::Crystal120Model off, vib;
    off.prepare (rate, 512);
    vib.prepare (rate, 512);
    for (auto* m : { &off, &vib })
    {
        m->setParam (5, 0.0f);   // no reverb
        m->setParam (7, 0.0f);   // no depth
    }
    off.setParam (8, 0.0f);
    vib.setParam (8, 2.0f);
    off.reset();
    vib.reset();
    const auto a = playStereo (off, in), b = playStereo (vib, in);
    const int lag = (int) (0.005 * rate);
    double s = 0.0, e = 0.0;
    for (size_t i = 9600; i < in.size(); ++i)
    {
        s += (double) a.left[i - (size_t) lag] * a.left[i - (size_t) lag];
        e += ((double) b.left[i] - a.left[i - (size_t) lag]) * ((double) b.left[i] - a.left[i - (size_t) lag]);
    }
    // only the tap's 6.5 kHz low-pass separates the two
    EXPECT_LT (std::sqrt (e / s), 0.1);
}

TEST (Crystal120, VibratoRateAndDepthFollowTheKnobsOnlyInVibrato)
{
    struct Case { float effect, speed, depth, rateHz, depthSeconds; };
    const Case cases[] = {
        { 2.0f, 10.0f, 10.0f, 8.0f, 0.003f },
        { 2.0f, 0.0f, 0.0f, 0.5f, 0.0f },
        { 1.0f, 10.0f, 10.0f, 0.6f, 0.0018f },
        { 0.0f, 10.0f, 10.0f, 0.6f, 0.0018f },
    };
    for (const auto& c : cases)
    {
        amp::Crystal120Model m;
        m.prepare (rate, 512);
        m.setParam (6, c.speed);
        m.setParam (7, c.depth);
        m.setParam (8, c.effect);
        m.process (nullptr, 0);
        EXPECT_FLOAT_EQ (m.lfoRate, c.rateHz);
        EXPECT_FLOAT_EQ (m.lfoDepth, c.depthSeconds);
    }
}

TEST (Crystal120, MonoProcessIsTheMeanOfBothSides)
{
    juce::ScopedNoDenormals noDenormals;
    const auto in = guitar (9000);   // not a multiple of the 256-sample pieces
    for (int effect : { 0, 1 })
    {
        amp::Crystal120Model mono, stereo;
        for (auto* m : { &mono, &stereo })
        {
            m->prepare (rate, 512);
            m->setParam (8, (float) effect);
            m->reset();
        }
        auto x = in;
        runBlocks (mono, x, 1000);
        const auto out = playStereo (stereo, in, 256);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_FLOAT_EQ (x[i], (out.left[i] + out.right[i]) * 0.5f) << effect << " at " << i;
        if (effect == 0)
        {
            EXPECT_EQ (x, out.left);
        }
    }
}

TEST (Crystal120, DelayLinesAreSizedForTheRate)
{
    amp::Crystal120Model m;
    m.prepare (96000.0, 512);
    EXPECT_EQ (m.spring.reverbDecim, 2);
    EXPECT_EQ (m.spring.reverbRate, 48000.0);
    EXPECT_EQ (m.spring.reverbLines[0].buffer.size(), 1589u);
    EXPECT_EQ (m.spring.reverbLines[1].buffer.size(), 1868u);
    EXPECT_EQ (m.spring.reverbLines[2].buffer.size(), 2098u);
    EXPECT_EQ (m.chorusBuffer.size(), 2884u);
    m.prepare (192000.0, 512);
    EXPECT_EQ (m.spring.reverbDecim, 4);
    EXPECT_EQ (m.chorusBuffer.size(), 5764u);
}

TEST (Crystal120, DistortionBlendIsFullyInAtOneAndAQuarter)
{
    struct Case { float distortion, mix; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.625f, 0.5f }, { 1.25f, 1.0f }, { 10.0f, 1.0f } };
    for (const auto& c : cases)
    {
        amp::Crystal120Model m;
        m.prepare (rate, 512);
        m.setParam (4, c.distortion);
        m.reset();
        EXPECT_FLOAT_EQ (m.distMix.value, c.mix) << c.distortion;
    }
}

TEST (Crystal120, OutputsStayWithinTheClipperForAnyInputAndDepth)
{
    juce::ScopedNoDenormals noDenormals;
    // A depth far outside the knob range asks for taps beyond the line; they are held inside it.
    for (float depth : { 10.0f, 1000.0f })
        for (int effect : { 1, 2 })
        {
            amp::Crystal120Model m;
            m.prepare (rate, 512);
            setAll (m, true);
            m.setParam (7, depth);
            m.setParam (8, (float) effect);
            const auto out = playStereo (m, sine (48000, 110.0, rate, 1.0e4f));
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_LE (std::abs (out.left[i]), 0.72f);
                ASSERT_LE (std::abs (out.right[i]), 0.72f);
            }
        }
}
} // namespace crystal120_test

namespace crystal120_test
{
TEST (Crystal120, OutputStageOverARunGivesEachSampleItsOwnValue)
{
    // The run form takes four samples an instruction and the rest one at a
    // time: both must give the one-sample form's value to the bit, at the
    // limits, beyond them, for NaN and infinities, and in runs that end
    // inside a group of four.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs;
    for (int k = -5000; k <= 5000; ++k)
        xs.push_back ((float) k * 0.001f);
    for (float x : { 4.0f, -4.0f, std::nextafter (4.0f, 5.0f), std::nextafter (-4.0f, -5.0f), 1.0e30f, -1.0e30f, inf, -inf,
                     std::nanf (""), 1.0e-40f, -0.0f, 0.0f })
        xs.push_back (x);
    for (int n : { (int) xs.size(), 1, 3, 6 })
    {
        std::vector<float> run (xs.begin(), xs.begin() + n);
        amp::Crystal120Model::outputStage (run.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = amp::Crystal120Model::outputStage (xs[(size_t) i]);
            ASSERT_EQ (std::memcmp (&expected, &run[(size_t) i], sizeof (float)), 0)
                << xs[(size_t) i] << ": " << run[(size_t) i] << " for " << expected << " (run of " << n << ")";
        }
    }
}
} // namespace crystal120_test
