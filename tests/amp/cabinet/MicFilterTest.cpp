/*
 * Checks how microphone type, position and distance become section gains, corner frequencies, an
 * optional low-pass and an output level, and how the filter behaves when these change during play.
 * The tests call prepare, then configure with settings from mic, then inspect the fields or run
 * noise through the filter. Type 0 at position 0.3 and distance 0.1 is the neutral point, so
 * moving one setting away from it shows that setting's share alone. The later tests run filters
 * side by side to show that configure keeps the running state and that processBlock equals
 * repeated process calls.
 */
#include "amp/cabinet/MicFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace mic_filter_test
{

namespace
{
std::vector<float> noise (int n, unsigned seed = 8)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}

amp::MicSettings mic (int type, float position, float distance)
{
    amp::MicSettings s;
    s.type = type;
    s.position = position;
    s.distance = distance;
    return s;
}

double gainDb (float g) { return 20.0 * std::log10 ((double) g); }
} // namespace

TEST (MicFilter, NeutralDynamicMicrophoneIsFlat)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // No configure call follows, so this also shows that prepare alone leaves the filter at
        // the neutral setting.
        amp::MicFilter f;
        f.prepare (rate);
        EXPECT_EQ (f.gain, 1.0f);
        EXPECT_FALSE (f.lowpassOn);
        // The low-pass is passed over because lowpassOn, not a gain of 0 dB, is what takes it out
        // of the path.
        for (const auto& s : f.sections)
            if (s.type != amp::Biquad::LowPass)
            {
                EXPECT_EQ (s.gainDb, 0.0);
            }
        // A section at 0 dB still does its arithmetic, so rounding is allowed for: a few float
        // steps relative to the sample, plus a tiny absolute part for samples near zero.
        for (float x : noise (2000))
            ASSERT_NEAR (f.process (x), x, 4e-7f * std::fabs (x) + 1e-9f);
    }
}

TEST (MicFilter, PositionDistanceAndTypeSetTheSections)
{
    struct Case
    {
        const char* what;
        amp::MicSettings settings;
        bool lowpass;
        double lowpassHz;
        double s0, s1, s2, s3, s4; // section gains in dB
        double levelDb;
    };
    // How far 0.31 lies from neutral towards the edge, 0.01 / 0.7 or about 0.0143. It starts from
    // the float values the settings hold, as decimal doubles would differ slightly. The low-pass
    // corner falls geometrically from 18000 Hz at 0 to 5000 Hz at 1, so here it is about 17674 Hz,
    // while the gains grow linearly.
    const double e31 = ((double) 0.31f - (double) 0.3f) / (1.0 - (double) 0.3f);
    // Level shares add up: far distance gives 0.32 dB and type 1 gives 1.04 dB, so the far ribbon
    // expects 1.36 dB. Type 7 must behave as type 0 does.
    const Case cases[] {
        { "cone edge", mic (0, 1.0f, 0.1f), true, 5000, 0, 1.5, -3, -6, 0, 0.8 * 2.7 },
        { "cap centre", mic (0, 0.0f, 0.1f), false, 20000, 0, 0, 2, 3.5, 0, -0.8 * 2.3 },
        { "just off neutral", mic (0, 0.31f, 0.1f), true, 18000 * std::pow (5.0 / 18.0, e31), 0, 1.5 * e31, -3 * e31, -6 * e31, 0,
          0.8 * 2.7 * e31 },
        { "close dynamic", mic (0, 0.3f, 0.0f), false, 20000, 2.5, 0, 0, 0, 0, 0 },
        { "close condenser", mic (2, 0.3f, 0.0f), false, 20000, 2.5, 0, 0, 0, 0, 0.72 },
        { "close ribbon", mic (1, 0.3f, 0.0f), false, 20000, 4.0, 0, 0, 0, 0, 1.04 },
        { "far dynamic", mic (0, 0.3f, 1.0f), false, 20000, -5, 0, 0, 0, -3, 0.32 },
        { "far ribbon", mic (1, 0.3f, 1.0f), false, 20000, -5, 0, 0, 0, -3, 0.32 + 1.04 },
        { "unknown type", mic (7, 0.3f, 0.1f), false, 20000, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        amp::MicFilter f;
        f.prepare (48000.0);
        f.configure (c.settings, false);
        EXPECT_EQ (f.lowpassOn, c.lowpass);
        // Checked even when the low-pass is off, where its corner must rest at 20000 Hz.
        EXPECT_NEAR (f.sections[7].freq, c.lowpassHz, 0.05);
        EXPECT_NEAR (f.sections[0].gainDb, c.s0, 1e-5);
        EXPECT_NEAR (f.sections[1].gainDb, c.s1, 1e-5);
        EXPECT_NEAR (f.sections[2].gainDb, c.s2, 1e-5);
        EXPECT_NEAR (f.sections[3].gainDb, c.s3, 1e-5);
        EXPECT_NEAR (f.sections[4].gainDb, c.s4, 1e-5);
        EXPECT_NEAR (gainDb (f.gain), c.levelDb, 1e-3);
    }
}

TEST (MicFilter, TypesVoiceThePeaksAndShelves)
{
    struct Case { int type; double airDb, p6Hz, p6Db, p8Hz, p8Db, lowShelfHz, lowShelfDb; };
    const Case cases[] {
        { 0, 0, 6000, 0, 4000, 0, 100, 0 },
        { 1, 8.2, 7080, -5.6, 3580, 0.7, 63, 8.5 },
        { 2, 10, 6280, -3.4, 4000, -2.5, 90, 5.8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        amp::MicFilter f;
        f.prepare (48000.0);
        // The neutral position and distance keep their own shares out, so the values read below
        // come from the type alone. They are table constants, hence the exact comparisons.
        f.configure (mic (c.type, 0.3f, 0.1f), false);
        EXPECT_EQ (f.sections[5].gainDb, c.airDb);
        EXPECT_EQ (f.sections[6].freq, c.p6Hz);
        EXPECT_EQ (f.sections[6].gainDb, c.p6Db);
        EXPECT_EQ (f.sections[8].freq, c.p8Hz);
        EXPECT_EQ (f.sections[8].gainDb, c.p8Db);
        EXPECT_EQ (f.sections[9].freq, c.lowShelfHz);
        EXPECT_EQ (f.sections[9].gainDb, c.lowShelfDb);
    }
}

TEST (MicFilter, MovingTheMicrophoneRedesignsWithoutClearingTheFilters)
{
    const auto in = noise (300);
    amp::MicFilter moved, reference;
    moved.prepare (48000.0);
    reference.prepare (48000.0);
    moved.configure (mic (2, 0.8f, 0.4f), false);
    reference.configure (mic (2, 0.8f, 0.4f), false);
    for (float x : in)
        ASSERT_EQ (moved.process (x), reference.process (x));

    // Same settings again, with or without force: nothing audible changes.
    moved.configure (mic (2, 0.8f, 0.4f), false);
    // The forced call may design the sections again, but it must reach the same coefficients and
    // leave the running state alone, or the next samples would differ from the reference.
    moved.configure (mic (2, 0.8f, 0.4f), true);
    for (float x : in)
        ASSERT_EQ (moved.process (x), reference.process (x));

    // A new position keeps the running state: the first output differs from
    // a cleared filter with the same coefficients.
    moved.configure (mic (2, 0.6f, 0.4f), false);
    amp::MicFilter cleared;
    cleared.prepare (48000.0);
    cleared.configure (mic (2, 0.6f, 0.4f), false);
    // With silence going in, a cleared filter has nothing to give but zero, so a different output
    // from the moved one can only be earlier samples still ringing.
    EXPECT_NE (moved.process (0.0f), cleared.process (0.0f));
}

// A block of samples through the filter gives what the samples one at a
// time give, also where the sections that a block leaves out change: a
// neutral microphone whose sections still ring from an earlier setting, a
// low-pass that is on, every section designed, blocks of any length.
TEST (MicFilter, BlockMatchesSampleBySample)
{
    struct Case
    {
        const char* what;
        amp::MicSettings before, after;
    };
    // The third case matters most for a block that leaves out flat sections: they turn neutral
    // while still holding samples from the earlier setting, and that remainder must be heard.
    const Case cases[] {
        { "neutral throughout", mic (0, 0.3f, 0.1f), mic (0, 0.3f, 0.1f) },
        { "cone edge", mic (0, 0.5f, 0.1f), mic (0, 0.5f, 0.1f) },
        { "ringing sections back to neutral", mic (2, 0.0f, 0.0f), mic (0, 0.3f, 0.1f) },
        { "every section designed", mic (1, 0.9f, 0.7f), mic (2, 0.1f, 0.05f) },
    };
    const auto in = noise (700, 3);
    // The second stretch has 500 samples, so a block of 333 is followed by one of 167, and 64 ends
    // with a remainder of 52.
    for (const auto& c : cases)
        for (int block : { 1, 5, 64, 333 })
        {
            SCOPED_TRACE (std::string (c.what) + ", block " + std::to_string (block));
            amp::MicFilter single, blocks;
            for (auto* f : { &single, &blocks })
            {
                f->prepare (48000.0);
                f->configure (c.before, false);
            }
            // b is copied before a is processed in place, so both filters hear the same 200
            // samples.
            std::vector<float> a (in.begin(), in.begin() + 200), b = a;
            for (auto& x : a)
                x = single.process (x);
            blocks.processBlock (b.data(), (int) b.size());
            ASSERT_EQ (a, b);

            single.configure (c.after, false);
            blocks.configure (c.after, false);
            // The input falls silent halfway, so that ringing states run down.
            std::vector<float> rest (in.begin() + 200, in.end());
            std::fill (rest.begin() + 250, rest.end(), 0.0f);
            a = rest;
            b = rest;
            for (auto& x : a)
                x = single.process (x);
            for (int start = 0; start < (int) b.size(); start += block)
                blocks.processBlock (b.data() + start, std::min (block, (int) b.size() - start));
            ASSERT_EQ (a, b);
            // Equal output does not by itself prove that the two filters match inside, so they are
            // compared directly as well.
            EXPECT_TRUE (blocks.sameAs (single));
        }
}

TEST (MicFilter, NanSettingsAlwaysRedesignAndStayFinite)
{
    amp::MicFilter f;
    f.prepare (48000.0);
    // NaN equals nothing, itself included, so a check for unchanged settings can never match
    // against it. The following configure must therefore design afresh and leave no NaN in gain or
    // coefficients.
    f.configure (mic (0, std::numeric_limits<float>::quiet_NaN(), 0.1f), false);
    f.configure (mic (0, 0.3f, 0.1f), false);
    EXPECT_EQ (f.gain, 1.0f);
    for (float x : noise (100))
        ASSERT_TRUE (std::isfinite (f.process (x)));
}
} // namespace mic_filter_test
