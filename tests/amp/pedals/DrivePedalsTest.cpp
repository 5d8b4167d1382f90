#include "amp/pedals/drive/BlueDrive.h"
#include "amp/pedals/drive/GoldHorse.h"
#include "amp/pedals/drive/Green808.h"
#include "amp/pedals/drive/HeavyTwo.h"
#include "amp/pedals/drive/OrangeOne.h"
#include "amp/pedals/drive/Rodent.h"
#include "amp/pedals/drive/YellowOne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <functional>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace drive_pedals_test
{

namespace
{
std::vector<float> sine (int n, double freq, double rate, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * freq * i / rate);
    return v;
}

// Coefficients of a first-order section as an independent design would give.
void expectOnePoleAt (const amp::OnePole& p, int kind, double cutoff, double rate)
{
    amp::OnePole ref;
    ref.design (kind, cutoff, rate);
    EXPECT_DOUBLE_EQ (p.b0, ref.b0);
    EXPECT_DOUBLE_EQ (p.a1, ref.a1);
}
} // namespace

TEST (PedalBlocks, SoftClipIsOddNearlyLinearAndBoundedByItsKnee)
{
    // The bias constants the drive, fuzz and bass pedals subtract after their
    // clippers must be the clipper's own values, or silence picks up DC.
    EXPECT_NEAR (amp::softClip (0.02f, 0.32f, 2.2f), 0.019979637f, 2e-9f);
    EXPECT_NEAR (amp::softClip (0.04f, 0.55f, 3.0f), 0.039994869f, 4e-9f);
    EXPECT_NEAR (amp::softClip (0.1f, 0.6f, 3.0f), 0.099846162f, 8e-9f);

    struct Case { float knee, exponent; };
    for (const auto& c : { Case { 0.55f, 2.5f }, Case { 0.5f, 6.0f }, Case { 4.5f, 4.0f }, Case { 1.4f, 3.0f } })
    {
        EXPECT_NEAR (amp::softClip (1e6f, c.knee, c.exponent), c.knee, 1e-4f * c.knee);
        EXPECT_EQ (amp::softClip (-0.3f, c.knee, c.exponent), -amp::softClip (0.3f, c.knee, c.exponent));
        EXPECT_NEAR (amp::softClip (1e-4f, c.knee, c.exponent), 1e-4f, 1e-8f);
    }
}

namespace
{
// Distance in units of the last place between two finite floats.
long long ulpsApart (float a, float b)
{
    auto ordered = [] (float f) {
        std::int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (long long) INT32_MIN - i : (long long) i;
    };
    return std::llabs (ordered (a) - ordered (b));
}
} // namespace

// The clippers' single-precision logarithm and power of two over their whole
// ranges, and the curve they make, for every knee and exponent a pedal uses,
// from far below the knee to a million knees beyond it.
TEST (PedalBlocks, ClipperMathFollowsTheExactCurveToAFewUnits)
{
    long long worstLog = 0;
    for (float x = 1.0e-37f; x < 3.0e38f; x *= 1.0001f)
        worstLog = std::max (worstLog, ulpsApart (amp::clipmath::log2 (x), (float) std::log2 ((double) x)));
    for (float x = 0.7f; x < 1.42f; x += 1.0e-6f) // near 1, where the result is smallest
        if (x != 1.0f)
            worstLog = std::max (worstLog, ulpsApart (amp::clipmath::log2 (x), (float) std::log2 ((double) x)));
    EXPECT_LE (worstLog, 2);
    // The clippers' powers and roots, over their arguments' ranges.
    for (float a : { 2.2f, -1.0f / 2.2f, -1.0f / 2.5f, -1.0f / 3.0f, -0.2f, -1.0f / 6.0f })
    {
        long long worstPow = 0;
        float at = 0.0f;
        // From 2^-50 (below which the clipper holds its argument) for the
        // power, from 1 for the roots of 1 + y^e; up to a normal result.
        for (float x = a > 0.0f ? 8.9e-16f : 1.0f; x < (a > 0.0f ? 1.0e17f : 1.0e36f); x *= 1.00002f)
            if (ulpsApart (amp::clipmath::pow (x, a), (float) std::pow ((double) x, (double) a)) > worstPow)
            {
                worstPow = ulpsApart (amp::clipmath::pow (x, a), (float) std::pow ((double) x, (double) a));
                at = x;
            }
        EXPECT_LE (worstPow, 2) << "x^" << a << ": " << worstPow << " units off at " << at;
    }

    struct Case { float knee, exponent; };
    const Case cases[] { { 0.55f, 2.5f }, { 0.5f, 2.5f }, { 0.85f, 2.5f }, { 0.32f, 2.2f }, { 0.5f, 3.0f }, { 0.55f, 3.0f },
                         { 1.4f, 3.0f }, { 0.6f, 3.0f }, { 4.5f, 4.0f }, { 0.55f, 5.0f }, { 0.5f, 6.0f } };
    for (const auto& c : cases)
    {
        long long worst = 0;
        float at = 0.0f;
        for (float x = 1.0e-30f * c.knee; x < 1.0e6f * c.knee; x *= 1.00003f)
        {
            const double y = (double) x / (double) c.knee;
            const double exact = (double) x / std::pow (1.0 + std::pow (y, (double) c.exponent), 1.0 / (double) c.exponent);
            const float clipped = amp::softClip (x, c.knee, c.exponent);
            ASSERT_EQ (amp::softClip (-x, c.knee, c.exponent), -clipped);
            if (ulpsApart (clipped, (float) exact) > worst)
            {
                worst = ulpsApart (clipped, (float) exact);
                at = x;
            }
        }
        EXPECT_LE (worst, 8) << "knee " << c.knee << ", exponent " << c.exponent << ": " << worst << " units off at " << at;

        // Beyond the range: silence stays exactly silent, and anything larger,
        // infinities and NaNs too, is held at the knee.
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ (amp::softClip (0.0f, c.knee, c.exponent), 0.0f);
        EXPECT_TRUE (std::signbit (amp::softClip (-0.0f, c.knee, c.exponent)));
        EXPECT_EQ (amp::softClip (1.0e-40f, c.knee, c.exponent), 1.0e-40f);
        for (float huge : { 1.0e7f * c.knee, 1.0e30f, inf, std::numeric_limits<float>::quiet_NaN() })
        {
            EXPECT_NEAR (amp::softClip (huge, c.knee, c.exponent), c.knee, 1.0e-6f * c.knee) << huge;
            EXPECT_NEAR (amp::softClip (-huge, c.knee, c.exponent), -c.knee, 1.0e-6f * c.knee) << huge;
        }
    }
}

TEST (PedalBlocks, OnePoleHoldsItsCornerBelowTheRateLimitAndPassesDcAsItShould)
{
    amp::OnePole lp, hp, limited;
    lp.design (amp::OnePole::LowPass, 1000.0, 96000.0);
    hp.design (amp::OnePole::HighPass, 1000.0, 96000.0);
    limited.design (amp::OnePole::LowPass, 61000.0, 96000.0);
    expectOnePoleAt (limited, amp::OnePole::LowPass, 0.45 * 96000.0, 96000.0);

    float l = 0.0f, h = 1.0f;
    for (int i = 0; i < 20000; ++i)
    {
        l = lp.process (1.0f);
        h = hp.process (1.0f);
    }
    EXPECT_NEAR (l, 1.0f, 1e-6f);
    EXPECT_NEAR (h, 0.0f, 1e-6f);
}

TEST (DrivePedals, LevelTaperIsCalibratedAtFiveSilentAtZeroAndFourfoldAtTen)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<amp::Pedal> (float level)> make;
    };
    const Case cases[] {
        { "Green808", [] (float l) { auto p = std::make_unique<amp::Green808>(); p->level = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
        { "YellowOne", [] (float l) { auto p = std::make_unique<amp::YellowOne>(); p->level = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
        { "OrangeOne", [] (float l) { auto p = std::make_unique<amp::OrangeOne>(); p->level = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
        { "BlueDrive", [] (float l) { auto p = std::make_unique<amp::BlueDrive>(); p->level = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
        { "Rodent", [] (float l) { auto p = std::make_unique<amp::Rodent>(); p->volume = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
        { "HeavyTwo", [] (float l) { auto p = std::make_unique<amp::HeavyTwo>(); p->level = l; return std::unique_ptr<amp::Pedal> (std::move (p)); } },
    };
    const auto in = sine (2000, 220.0, 96000.0, 0.3f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto off = c.make (0.0f), unity = c.make (5.0f), full = c.make (10.0f);
        off->prepare (96000.0);
        unity->prepare (96000.0);
        full->prepare (96000.0);
        for (float x : in)
        {
            ASSERT_EQ (off->process (x), 0.0f);
            const float u = unity->process (x);
            ASSERT_EQ (full->process (x), 4.0f * u);
        }
    }
}

TEST (DrivePedals, Green808DriveSetsGainAndFeedbackCorner)
{
    amp::Green808 p;
    p.drive = 0.0f;
    p.prepare (96000.0);
    EXPECT_NEAR (p.driveGain, 51000.0 / 4700.0, 1e-4);
    expectOnePoleAt (p.feedbackLp, amp::OnePole::LowPass, 0.45 * 96000.0, 96000.0); // 61 kHz, limited

    p.drive = 10.0f;
    p.update();
    EXPECT_NEAR (p.driveGain, 551000.0 / 4700.0, 1e-3);
    expectOnePoleAt (p.feedbackLp, amp::OnePole::LowPass, 1.0 / (2.0 * M_PI * 551000.0 * 5.1e-11), 96000.0);
    EXPECT_NEAR (1.0 / (2.0 * M_PI * 551000.0 * 5.1e-11), 5664.0, 1.0);

    // Tone: a 1.2 kHz shelf from -14 dB (0) to +6 dB (10).
    p.tone = 10.0f;
    p.update();
    EXPECT_EQ (p.toneShelf.gainDb, 6.0);
    EXPECT_EQ (p.toneShelf.freq, 1200.0);
}

TEST (DrivePedals, YellowOneClipsPositivePeaksLowerThanNegative)
{
    // The asymmetric diodes: with heavy drive the positive half-wave flattens
    // at about half the level of the negative one; the symmetric Green 808
    // keeps both halves alike.
    auto peaks = [] (amp::Pedal& p) {
        p.prepare (96000.0);
        const auto in = sine (96000, 400.0, 96000.0, 0.2f);
        float hi = 0.0f, lo = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float y = p.process (in[i]);
            if (i > in.size() / 2)
            {
                hi = std::max (hi, y);
                lo = std::min (lo, y);
            }
        }
        return hi / -lo;
    };
    amp::YellowOne yellow;
    yellow.drive = 10.0f;
    amp::Green808 green;
    green.drive = 10.0f;
    EXPECT_LT (peaks (yellow), 0.8f);
    EXPECT_NEAR (peaks (green), 1.0f, 0.1f);
}

TEST (DrivePedals, GoldHorseBlendsItsPathsAndRemovesItsBias)
{
    amp::GoldHorse p;
    p.gain = 10.0f;
    p.prepare (96000.0);
    EXPECT_FLOAT_EQ (p.cleanGain, 0.15f);
    EXPECT_FLOAT_EQ (p.clippedGain, 1.0f);
    for (int i = 0; i < 5000; ++i)
        ASSERT_LE (std::fabs (p.process (0.0f)), 1e-6f);

    // Output is +-20 dB around the calibration: 10 is ten times 5.
    p.output = 10.0f;
    p.update();
    EXPECT_NEAR (p.outputGain, 10.0f * amp::GoldHorse::kCal, 1e-5f);
}

TEST (DrivePedals, RodentGainBandwidthAndFilterFollowTheKnobs)
{
    const double rate = 96000.0;
    amp::Rodent p;
    p.distortion = 0.0f;
    p.filter = 0.0f;
    p.prepare (rate);
    EXPECT_EQ (p.leg560Gain, 0.0f);
    EXPECT_EQ (p.leg47Gain, 0.0f);
    expectOnePoleAt (p.bandwidthLp, amp::OnePole::LowPass, 20000.0, rate);
    expectOnePoleAt (p.filterLp, amp::OnePole::LowPass, 32000.0, rate);

    p.distortion = 5.0f;
    p.filter = 10.0f;
    p.update();
    EXPECT_FLOAT_EQ (p.leg560Gain, 25000.0f / 560.0f);
    expectOnePoleAt (p.bandwidthLp, amp::OnePole::LowPass, 3000.0, rate);
    expectOnePoleAt (p.filterLp, amp::OnePole::LowPass, 32000.0 * 0.01484375, rate);
    EXPECT_NEAR (32000.0 * 0.01484375, 475.0, 1e-9);

    // The gain-bandwidth limit only leaves 3 kHz once the gain is high.
    p.distortion = 2.0f;
    p.update();
    amp::OnePole above3k;
    above3k.design (amp::OnePole::LowPass, 3000.0, rate);
    EXPECT_GT (p.bandwidthLp.b0, above3k.b0);
}

TEST (DrivePedals, HeavyTwoHighKnobMovesPeakAndShelfTogether)
{
    amp::HeavyTwo p;
    p.prepare (96000.0);
    struct Case { float high, peakDb, shelfDb; };
    for (const auto& c : { Case { 0, -15, -6 }, Case { 5, 0, 0 }, Case { 6, 3, 1.2f }, Case { 10, 15, 6 } })
    {
        p.high = c.high;
        p.update();
        EXPECT_NEAR (p.highPeak.gainDb, c.peakDb, 1e-5);
        EXPECT_NEAR (p.highShelf.gainDb, c.shelfDb, 1e-5);
        EXPECT_EQ (p.highPeak.freq, 1100.0);
        EXPECT_EQ (p.highShelf.freq, 3500.0);
    }
    p.low = 0.0f;
    p.update();
    EXPECT_NEAR (p.lowPeak.gainDb, -15.0, 1e-6);
    // 20 dB of drive at 0, 50 dB at 10.
    p.dist = 10.0f;
    p.update();
    EXPECT_NEAR (20.0 * std::log10 (p.driveGain), 50.0, 1e-4);
}

TEST (DrivePedals, DriveKnobsRaiseTheGainAsDocumented)
{
    // Gain in dB at the knob ends.
    struct Case { const char* name; double at0, at10; std::function<double (float)> gainAt; };
    const Case cases[] {
        { "OrangeOne", 14.0, 14.0 + 34.0 * 1.15, [] (float k) { amp::OrangeOne p; p.dist = k; p.prepare (96000); return 20 * std::log10 (p.driveGain); } },
        { "GoldHorse", 8.0, 42.0, [] (float k) { amp::GoldHorse p; p.gain = k; p.prepare (96000); return 20 * std::log10 (p.driveGain); } },
        { "BlueDrive first", 6.0, 30.0, [] (float k) { amp::BlueDrive p; p.gain = k; p.prepare (96000); return 20 * std::log10 (p.firstGain); } },
        { "BlueDrive second", 2.0, 20.0, [] (float k) { amp::BlueDrive p; p.gain = k; p.prepare (96000); return 20 * std::log10 (p.secondGain); } },
        { "YellowOne", 20 * std::log10 (10000.0 / 4700), 20 * std::log10 (1010000.0 / 4700),
          [] (float k) { amp::YellowOne p; p.drive = k; p.prepare (96000); return 20 * std::log10 (p.driveGain); } },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.gainAt (0.0f), c.at0, 1e-4) << c.name;
        EXPECT_NEAR (c.gainAt (10.0f), c.at10, 1e-4) << c.name;
    }
}
} // namespace drive_pedals_test
