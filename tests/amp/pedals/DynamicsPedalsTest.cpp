#include "amp/pedals/dynamics/FetComp.h"
#include "amp/pedals/dynamics/SqueezeComp.h"
#include "amp/pedals/dynamics/WhiteHush.h"
#include "amp/pedals/filter/BlackWah.h"
#include "amp/pedals/filter/ChromeFilter.h"
#include "amp/pedals/filter/WhiteSeven.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace dynamics_pedals_test
{

namespace
{
std::vector<float> noise (int n, unsigned seed = 12, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}

float sineAt (double hz, double rate, int i, float amplitude)
{
    return amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
}
} // namespace

TEST (DynamicsPedals, SqueezeReducesAlongItsKneeAndRatio)
{
    // A steady level (its path passes DC) at sensitivity 5: threshold -30 dB.
    struct Case { double levelDb, reductionDb; };
    const Case cases[] { { -40, 0 }, { -33, 0 }, { -30, 9.0 / 12.0 * 0.875 }, { -27, 2.625 }, { -20, 8.75 } };
    for (const auto& c : cases)
    {
        amp::SqueezeComp p;
        p.prepare (48000.0);
        const float x = (float) std::pow (10.0, c.levelDb / 20.0);
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i)
            y = p.process (x);
        const double expected = c.levelDb - c.reductionDb + 20.0 * std::log10 (p.makeupGain * p.outputGain);
        EXPECT_NEAR (20.0 * std::log10 (y), expected, 1e-3) << c.levelDb;
    }
}

TEST (DynamicsPedals, FetRatioPresetsAndTheirEnds)
{
    struct Case { int ratio; float slope, knee, scale, colour; bool slowAttack; };
    const Case cases[] {
        { -1, 0.75f, 10, 1.0f, 0.035f, false }, { 0, 0.75f, 10, 1.0f, 0.035f, false }, { 1, 0.875f, 7, 1.0f, 0.035f, false },
        { 2, 1.0f - 1.0f / 12.0f, 5, 1.0f, 0.035f, false }, { 3, 0.95f, 3, 1.0f, 0.035f, false },
        { 4, 0.95f, 10, 1.3f, 0.1f, true }, { 7, 0.95f, 10, 1.3f, 0.1f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        amp::FetComp p;
        p.ratio = c.ratio;
        p.prepare (96000.0);
        EXPECT_FLOAT_EQ (p.slope, c.slope);
        EXPECT_EQ (p.kneeDb, c.knee);
        EXPECT_EQ (p.reductionScale, c.scale);
        EXPECT_EQ (p.colour, c.colour);
        EXPECT_EQ (p.attackCoef, amp::smoothingCoef (0.0008 * std::pow (0.025, 0.5) * (c.slowAttack ? 1.6 : 1.0), 96000.0));
    }

    // Attack 800 us to 20 us, release 1.1 s to 50 ms at the knob ends.
    amp::FetComp p;
    p.attack = 10.0f;
    p.release = 0.0f;
    p.prepare (96000.0);
    EXPECT_FLOAT_EQ (p.attackCoef, amp::smoothingCoef (20e-6, 96000.0));
    EXPECT_FLOAT_EQ (p.fastReleaseCoef, amp::smoothingCoef (1.1, 96000.0));
    EXPECT_FLOAT_EQ (p.slowReleaseCoef, amp::smoothingCoef (2.75, 96000.0));
    p.attack = 0.0f;
    p.release = 10.0f;
    p.update();
    EXPECT_FLOAT_EQ (p.attackCoef, amp::smoothingCoef (0.0008, 96000.0));
    EXPECT_FLOAT_EQ (p.fastReleaseCoef, amp::smoothingCoef (0.05, 96000.0));
}

TEST (DynamicsPedals, FetMetersReduceOnLoudPlayingAndFallToTheirFloorInSilence)
{
    const double rate = 96000.0;
    amp::FetComp p;
    p.input = 8.0f;
    p.release = 10.0f;
    p.prepare (rate);
    float largest = 0.0f;
    for (int i = 0; i < (int) (0.2 * rate); ++i)
    {
        p.process (sineAt (220.0, rate, i, 0.5f));
        ASSERT_GE (p.reductionDb, 0.0f);
        largest = std::max (largest, p.reductionDb);
    }
    EXPECT_GT (largest, 6.0f);
    EXPECT_GT (p.outputPower, 0.01f);

    for (int i = 0; i < (int) (4.0 * rate); ++i)
        p.process (0.0f);
    EXPECT_LT (p.reductionDb, 0.01f);
    EXPECT_GE (p.reductionDb, 0.0f);
    // The processor shows 10 log10 (1e-12 + power): the floor is -120 dB.
    EXPECT_LT (10.0 * std::log10 (1e-12 + p.outputPower), -100.0);
}

TEST (DynamicsPedals, HushOpensAboveItsThresholdAndExpandsBelowIt)
{
    const double rate = 48000.0;
    amp::WhiteHush p;
    p.threshold = 5.0f; // -50 dBFS
    p.prepare (rate);
    const float threshold = std::pow (10.0f, -50.0f / 20.0f);

    // At or above the threshold the gain stays exactly 1.
    for (int i = 0; i < 4800; ++i)
    {
        const float x = (i % 2 ? 1.0f : -1.0f) * (threshold * 1.01f + 0.01f * (float) (i % 7));
        ASSERT_EQ (p.process (x), x);
    }

    // A steady level at half the threshold settles at a cube law: 1/8.
    float ratio = 0.0f;
    for (int i = 0; i < (int) (5.0 * rate); ++i)
    {
        const float x = (i % 2 ? 0.5f : -0.5f) * threshold;
        ratio = p.process (x) / x;
    }
    EXPECT_NEAR (ratio, 0.125f, 1e-3f);

    // Far below, the gain rests at its -80 dB floor.
    for (int i = 0; i < (int) (5.0 * rate); ++i)
        p.process (1e-9f);
    EXPECT_NEAR (p.gain, 1e-4f, 1e-6f);
}

TEST (DynamicsPedals, GraphicEqualiserRunsOnlyTheBandsThatMoved)
{
    const auto in = noise (1500);
    amp::WhiteSeven flat;
    flat.b400 = 5.0f + 0.0005f; // within a hundredth of a decibel: still flat
    flat.prepare (96000.0);
    for (float x : in)
        ASSERT_EQ (flat.process (x), x);

    struct Case { int band; double hz; float knob; };
    const Case cases[] { { 0, 100, 0.0f }, { 3, 800, 7.0f }, { 6, 6400, 10.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        amp::WhiteSeven p;
        p.level = 6.0f;
        p.prepare (96000.0);
        float* knobs[7] { &p.b100, &p.b200, &p.b400, &p.b800, &p.b1k6, &p.b3k2, &p.b6k4 };
        *knobs[c.band] = c.knob;
        p.update();

        amp::Biquad ref;
        const double g = (c.knob - 5.0) * 3.0;
        ref.type = amp::Biquad::Peak;
        ref.sampleRate = 96000.0;
        ref.freq = c.hz;
        ref.q = 0.9 + 0.035 * std::fabs (g);
        ref.gainDb = g;
        ref.design();
        const float level = std::pow (10.0f, 3.0f / 20.0f);
        for (float x : in)
            ASSERT_EQ (p.process (x), (float) ref.process (x) * level);
    }
}

TEST (DynamicsPedals, WahFollowsThePedalAndTheAutoEnvelope)
{
    const double rate = 96000.0;
    auto levelAt = [rate] (float pedal, double hz) {
        amp::BlackWah w;
        w.pedal = pedal;
        w.prepare (rate);
        double sum = 0.0;
        for (int i = 0; i < (int) (0.2 * rate); ++i)
        {
            const float y = w.process (sineAt (hz, rate, i, 0.01f));
            if (i > (int) (0.1 * rate))
                sum += (double) y * y;
        }
        return sum;
    };
    EXPECT_GT (levelAt (0.0f, 420.0), 4.0 * levelAt (0.0f, 2200.0));  // heel
    EXPECT_GT (levelAt (10.0f, 2200.0), 4.0 * levelAt (10.0f, 420.0)); // toe

    // Without auto the wah is a linear filter at low level; the envelope
    // does not move.
    amp::BlackWah a, b;
    a.prepare (rate);
    b.prepare (rate);
    for (float x : noise (4000, 3, 1e-4f))
    {
        const float once = a.process (x), twice = b.process (2.0f * x);
        ASSERT_NEAR (twice, 2.0f * once, 1e-4f * std::fabs (twice) + 1e-10f);
    }
    EXPECT_EQ (a.envelope, 0.0f);

    // With auto at 10 a loud note pushes it to the toe from the heel.
    amp::BlackWah autoWah;
    autoWah.pedal = 0.0f;
    autoWah.autoAmount = 10.0f;
    autoWah.prepare (rate);
    for (int i = 0; i < (int) (0.2 * rate); ++i)
        autoWah.process (sineAt (330.0, rate, i, 0.8f));
    EXPECT_GT (autoWah.position, 0.98f);
}

TEST (DynamicsPedals, EnvelopeFilterModesRangesAndSweepDirection)
{
    struct ModeCase { float mode; int response; };
    for (const auto& c : { ModeCase { 0.0f, 0 }, ModeCase { 3.2999f, 0 }, ModeCase { 3.3f, 1 }, ModeCase { 6.6999f, 1 },
                           ModeCase { 6.7f, 2 }, ModeCase { 10.0f, 2 } })
    {
        amp::ChromeFilter f;
        f.mode = c.mode;
        f.prepare (48000.0);
        EXPECT_EQ (f.response, c.response) << c.mode;
    }

    // A down sweep rests at the top corner in silence: the coefficients of
    // an up sweep at full envelope.
    for (float range : { 0.0f, 10.0f })
    {
        amp::ChromeFilter down, up;
        down.drive = 0.0f;
        down.range = up.range = range;
        down.prepare (48000.0);
        up.prepare (48000.0);
        for (int i = 0; i < 64; ++i)
            down.process (0.0f);
        up.setControl (1.0f);
        EXPECT_EQ (down.a1, up.a1) << range;
        EXPECT_EQ (down.a2, up.a2) << range;
    }

    // A steady level: the low-pass passes it, band- and high-pass block it.
    struct DcCase { float mode; float expected; };
    for (const auto& c : { DcCase { 0.0f, std::tanh (0.9f * 1.4f * 0.01f) / 0.9f }, DcCase { 5.0f, 0.0f }, DcCase { 9.0f, 0.0f } })
    {
        amp::ChromeFilter f;
        f.mode = c.mode;
        f.gain = 0.0f;
        f.prepare (48000.0);
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i)
            y = f.process (0.01f);
        EXPECT_NEAR (y, c.expected, 1e-5f) << c.mode;
    }
}

TEST (DynamicsPedals, SweptFiltersRecomputeOnEveryEighthSample)
{
    // After a reset the wah keeps its old coefficients for seven samples.
    amp::BlackWah w;
    w.pedal = 0.0f;
    w.prepare (48000.0);
    const float heel = w.a1;
    w.pedal = 10.0f;
    w.update();
    w.reset();
    for (int i = 0; i < 7; ++i)
    {
        w.process (0.0f);
        ASSERT_EQ (w.a1, heel) << i;
    }
    w.process (0.0f);
    EXPECT_NE (w.a1, heel);
}
} // namespace dynamics_pedals_test
