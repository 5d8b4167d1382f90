/*
 * Checks how a cabinet index becomes a chain of filter sections plus one output gain, and what
 * that does to a signal. The tests prepare a cabinet at a sample rate, pick an index with setType
 * unless the default is wanted, then read the sections and gain or run samples through process.
 * sineGainDb measures level but does not clear the filters, so reset comes between two
 * measurements on one cabinet. The pass-through and state tests use repeatable noise and demand
 * exactly equal samples.
 */
#include "amp/cabinet/Cabinet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace cabinet_test
{

namespace
{
// Steady-state gain of `process` for a sine, measured after the transient.
template <typename Filter>
double sineGainDb (Filter& f, double freq, double rate)
{
    // A tenth of a second each: at 48 kHz, 4800 samples to settle and 4800 to measure. 1 kHz then
    // fills 100 whole cycles, so a phase shift does not bias the sums.
    const int settle = (int) rate / 10, measure = (int) rate / 10;
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = (float) std::sin (2.0 * M_PI * freq * i / rate);
        const float y = f.process (x);
        if (i >= settle)
        {
            in2 += (double) x * x;
            out2 += (double) y * y;
        }
    }
    // The sums are of squares, hence 10 rather than 20: half the amplitude gives a ratio of 0.25,
    // about -6.02 dB.
    return 10.0 * std::log10 (out2 / in2);
}

std::vector<float> noise (int n)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}
} // namespace

TEST (Cabinet, NamesTheThirteenCabinetsInIndexOrder)
{
    const auto& names = amp::cabinetNames();
    ASSERT_EQ (names.size(), 13u);
    EXPECT_EQ (names[0], "1x12 Open Back");
    EXPECT_EQ (names[(size_t) amp::Cab::Closed4x12], "4x12 Closed Back (Modern)");
    EXPECT_EQ (names[10], "1x18 Bass (British)");
    EXPECT_EQ (names[11], "Custom IR");
    EXPECT_EQ (names[12], "Line Out (No Cab)");
    // Both calls must return a reference to one and the same object, not a list rebuilt for the
    // call.
    EXPECT_EQ (&names, &amp::cabinetNames());
}

TEST (Cabinet, EachIndexBuildsItsChainAndGain)
{
    struct Case { int index; size_t sections; float gain; };
    // 13 and -1 lie outside the names' range and must give an empty chain at unity gain, just as
    // 11 does.
    const Case cases[] {
        { 0, 7, 0.965f }, { 1, 6, 0.933f }, { 2, 7, 1.0f }, { 3, 8, 1.0f }, { 4, 6, 1.0f }, { 5, 7, 1.0f },
        { 6, 7, 1.0f },   { 7, 7, 1.0f },   { 8, 7, 1.0f }, { 9, 7, 2.25f }, { 10, 6, 2.6f }, { 11, 0, 1.0f },
        { 12, 1, 0.5f },  { 13, 0, 1.0f },  { -1, 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        amp::Cabinet cab;
        cab.prepare (48000.0);
        cab.setType (c.index);
        EXPECT_EQ (cab.sections.size(), c.sections);
        EXPECT_EQ (cab.gain, c.gain);
        // The two bounds pin the capacity at exactly 16 whether the chain holds 0 sections or 8,
        // so storage fitted to the count would fail.
        EXPECT_LE (cab.sections.capacity(), 16u);
        EXPECT_GE (cab.sections.capacity(), 16u);
    }
}

TEST (Cabinet, NewCabinetHoldsTheDefaultChain)
{
    amp::Cabinet cab;
    EXPECT_EQ (cab.type, 4);
    cab.prepare (48000.0);
    ASSERT_EQ (cab.sections.size(), 6u);
    EXPECT_EQ (cab.gain, 1.0f);
    // High-pass first, two low-passes last.
    EXPECT_EQ (cab.sections.front().type, amp::Biquad::HighPass);
    EXPECT_EQ (cab.sections.back().type, amp::Biquad::LowPass);
}

TEST (Cabinet, LineOutHalvesTheLevelAndCutsTheTop)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        amp::Cabinet cab;
        cab.prepare (rate);
        cab.setType (amp::Cab::LineOut);
        EXPECT_NEAR (sineGainDb (cab, 1000.0, rate), 20.0 * std::log10 (0.5), 0.1);
        cab.reset();
        // The limit is absolute and includes the 6 dB of the halved level. 20 kHz lies near
        // Nyquist at 44.1 and 48 kHz but far below it at 96 kHz, where the looser limit applies.
        EXPECT_LT (sineGainDb (cab, 20000.0, rate), rate < 50000.0 ? -25.0 : -20.0);
    }
}

TEST (Cabinet, CustomAndUnknownIndicesPassTheSignal)
{
    for (int index : { 11, 13, -1, 1000 })
    {
        amp::Cabinet cab;
        cab.prepare (48000.0);
        cab.setType (index);
        for (float x : noise (64))
            ASSERT_EQ (cab.process (x), x) << index;
    }
}

TEST (Cabinet, BuiltInChainsShapeTheSpeakerBand)
{
    // Every guitar and bass cabinet cuts far below its woofer's range and
    // above its cone break-up, and passes its mid band near unity.
    struct Case { int index; double lowHz, midHz, highHz; };
    const Case cases[] {
        { 0, 20, 1000, 16000 }, { 1, 20, 1000, 16000 }, { 2, 20, 1000, 16000 }, { 3, 20, 1000, 16000 },
        { 4, 20, 1000, 16000 }, { 5, 20, 1000, 16000 }, { 6, 10, 500, 12000 },  { 7, 10, 500, 12000 },
        { 8, 10, 500, 16000 },  { 9, 10, 500, 8000 },   { 10, 8, 400, 8000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        amp::Cabinet cab;
        cab.prepare (48000.0);
        cab.setType (c.index);
        // The cabinet's own mid level is the yardstick: with a mid of -3 dB, both outer tones must
        // come out below -13 dB.
        const double mid = sineGainDb (cab, c.midHz, 48000.0);
        EXPECT_NEAR (mid, 0.0, 9.0);
        cab.reset();
        EXPECT_LT (sineGainDb (cab, c.lowHz, 48000.0), mid - 10.0);
        cab.reset();
        EXPECT_LT (sineGainDb (cab, c.highHz, 48000.0), mid - 10.0);
    }
}

TEST (Cabinet, SameIndexKeepsTheFilterStateAndANewOneStartsClean)
{
    const auto in = noise (256);
    amp::Cabinet reference, interrupted;
    reference.prepare (48000.0);
    interrupted.prepare (48000.0);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Index 4 is already in force by default, so this call must change nothing; clearing the
        // filters here would make the outputs part from sample 100 on.
        if (i == 100)
            interrupted.setType (4);
        ASSERT_EQ (interrupted.process (in[i]), reference.process (in[i])) << i;
    }

    // Going to 5 and back makes two real changes, so nothing of the earlier 256 samples may remain
    // when index 4 returns.
    interrupted.setType (5);
    interrupted.setType (4);
    amp::Cabinet fresh;
    fresh.prepare (48000.0);
    for (float x : in)
        ASSERT_EQ (interrupted.process (x), fresh.process (x));
}

TEST (Cabinet, CornersAboveNyquistAreHeldAtTheDesignLimit)
{
    // Index 8 ends in a 10 kHz low-pass; at 16 kHz it must be designed at
    // 0.999 of Nyquist rather than past it.
    amp::Cabinet cab;
    cab.prepare (16000.0);
    cab.setType (8);
    const auto& lp = cab.sections.back();
    // The expected section is designed by hand: Nyquist is 8000 Hz, so the corner is 7992 Hz. The
    // fields must be set before design, which works from them.
    amp::Biquad limit;
    limit.type = amp::Biquad::LowPass;
    limit.sampleRate = 16000.0;
    limit.freq = 16000.0 * 0.5 * 0.999;
    limit.q = 0.7;
    limit.design();
    EXPECT_DOUBLE_EQ (lp.b0, limit.b0);
    EXPECT_DOUBLE_EQ (lp.a1, limit.a1);
    for (float x : noise (512))
        ASSERT_TRUE (std::isfinite (cab.process (x)));
}
} // namespace cabinet_test
