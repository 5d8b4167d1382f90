/*
 * Checks the nonlinear and tone-shaping parts of the amp against fixed reference numbers, closed
 * formulas, a circuit solved here, and their own per-sample forms. The tests set public members
 * such as coefficients, drive and state directly, so one effect can be isolated without running a
 * whole amp. Several stages carry state from sample to sample, so those tests compare copies fed
 * the same input, and the block tests also compare the state left at the end. Each test builds its
 * own stages; the shared exceptions are the curve table and the instruction-set level, which the
 * test that changes it sets back.
 */
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/Valve.h"
#include "amp/pedals/BlockLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

TEST (TriodeCurve, TableEndsAndRestPoint)
{
    // One table serves all callers: a second call must return the same address. Entry 2048 is
    // input 0 and neighbouring entries lie 1/256 apart, so entries 0 and 4096 stand for -8 and +8.
    // The zero in the middle is compared exactly because silence must come out as exact silence.
    const auto& t = amp::triodeCurve();
    EXPECT_EQ (&t, &amp::triodeCurve());
    EXPECT_EQ (t.c[2048], 0.0f);
    EXPECT_NEAR (t.c[0], -0.5486409, 1e-5);
    EXPECT_NEAR (t.c[4096], 1.1656448, 1e-5);
    EXPECT_NEAR (t.c[4096] - t.c[0], 12.0 / 7.0, 1e-5);
    EXPECT_NEAR (t.restCathode, 1.905, 1e-3);
    EXPECT_NEAR (t.restPlate, 227.5, 0.05);
    // unit slope at rest
    EXPECT_NEAR ((t.c[2049] - t.c[2047]) * 128.0, 1.0, 1e-3);
    // The curve may be flat but must not fall anywhere, or a rising input would give a dropping
    // output. ASSERT stops at the first bad entry instead of reporting thousands.
    for (int j = 1; j < amp::TriodeCurve::size; ++j)
        ASSERT_GE (t.c[(size_t) j], t.c[(size_t) j - 1]) << "entry " << j;
}

TEST (TriodeCurve, TubeInterpolatesAndHoldsItsEnds)
{
    const auto& c = amp::triodeCurve().c;
    EXPECT_EQ (amp::tube (0.0f), 0.0f);
    // Input 7.999 sits at table position 2048 + 7.999 * 256 = 4095.74, between the last two
    // entries. Larger inputs must give that same value, so neither 1e30 nor an infinity can lead
    // to a read past the table.
    EXPECT_EQ (amp::tube (9.0f), amp::tube (7.999f));
    EXPECT_EQ (amp::tube (-9.0f), amp::tube (-7.999f));
    EXPECT_EQ (amp::tube (1e30f), amp::tube (7.999f));
    EXPECT_EQ (amp::tube (-std::numeric_limits<float>::infinity()), amp::tube (-7.999f));
    // Only a finite result is asked for here, not a particular one; the run test below demands
    // that the vector form gives the same bits.
    EXPECT_TRUE (std::isfinite (amp::tube (std::numeric_limits<float>::quiet_NaN())));
    // 0.5 is 128 steps of 1/256 above the middle, so it falls on an entry. -1/512 is half a step
    // below the middle, so the result is the mean of entry 2047 and the zero at 2048.
    EXPECT_FLOAT_EQ (amp::tube (0.5f), c[2048 + 128]);
    EXPECT_FLOAT_EQ (amp::tube (-1.0f / 512.0f), 0.5f * c[2047]);
    EXPECT_NEAR (amp::tube (0.001f) / 0.001f, 1.0, 2e-3);
}

// The curve over a run takes four or eight values at a time, each lane its
// own table index: every lane must give tube()'s value to the bit, over the
// whole table, past both ends, at infinities and NaN, in runs whose last
// values make no full vector, at every instruction-set level.
TEST (TriodeCurve, RunOfTheCurveIsTubeToTheBit)
{
    std::vector<float> values;
    // Steps of 1/256 alone would land on table entries and never test the interpolation. The added
    // i % 7 shifts a value by up to 6/16 of a step, downward for negative i, because % keeps the
    // sign of i.
    for (int i = -2200; i <= 2200; ++i)
        values.push_back ((float) i * (1.0f / 256.0f) + (float) (i % 7) * (1.0f / 4096.0f));   // -8.6 to +8.6
    for (float v : { 0.0f, -0.0f, 7.999f, -7.999f, 8.0f, -8.0f, 1.0e30f, -1.0e30f, 1.0e-40f,
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN() })
        values.push_back (v);

    const auto& curve = amp::triodeCurve();
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2, amp::BlockLevel::avx512 })
    {
        // A level that cannot be set is skipped, so the test still passes on a processor without
        // the wider vectors, with fewer levels covered.
        if (! amp::setBlockLevel (level))
            continue;
        // Every run ends at the end of the list, where the twelve special values stand; n = 12
        // with offset 0 is exactly those twelve. The whole list is the run that covers the table.
        // Offsets stay below n, so count is at least 1.
        for (int n : { (int) values.size(), 1, 3, 7, 8, 12, 15, 16, 64 })
            for (int offset = 0; offset < 8 && offset < n; ++offset)
            {
                // Each offset moves every value into the next lane.
                const float* from = values.data() + (values.size() - (size_t) n) + offset;
                const int count = n - offset;
                // tubeRun works in place, so it gets a copy and the untouched input remains for
                // the scalar reference.
                std::vector<float> x (from, from + count);
                amp::tubeRun (curve, x.data(), count);
                for (int i = 0; i < count; ++i)
                {
                    const float want = amp::tube (curve.c, from[i]);
                    // Bytes are compared because == would take -0.0 for 0.0 and would report two
                    // identical NaNs as different.
                    ASSERT_EQ (std::memcmp (&x[(size_t) i], &want, sizeof want), 0)
                        << "value " << from[i] << ": " << x[(size_t) i] << " against " << want << " at set " << (int) level;
                }
            }
    }
    // The level is not tied to an object and outlasts this test, so the best one is put back for
    // the tests that follow.
    amp::setBlockLevel (amp::bestBlockLevel());
}

// A peak of 0.4 must not charge the bias at all. The output is tube (y + bias) - tube (bias), and
// with bias exactly 0 and tube (0) exactly 0 this is tube (y) to the bit, which is why the
// comparison has no tolerance.
TEST (BiasShift, QuietDriveLeavesTheOperatingPointAlone)
{
    amp::BiasShift s;
    s.shift = 0.3f;
    s.recovery = 0.01f;
    for (int i = 0; i < 1000; ++i)
    {
        const float y = 0.4f * std::sin (0.05f * (float) i);
        ASSERT_EQ (s.process (y, 0.25f, -0.8f), amp::tube (y));
        ASSERT_EQ (s.bias, 0.0f);
    }
}

TEST (BiasShift, HardDriveShiftsDownToTheFloorAndRecovers)
{
    struct Case { float charge, floor; };
    for (const auto& c : { Case { 0.020000001f, -0.19999999f }, Case { 0.080000006f, -0.5f }, Case { 0.25f, -0.79999995f } })
    {
        amp::BiasShift s;
        // One-pole coefficients for time constants of 0.6 ms and 45 ms at 96 kHz, or 57.6 and 4320
        // samples: about 0.0172 and 0.00023 per sample. The bias therefore moves down far faster
        // than it comes back.
        s.shift = 1.0f - std::exp (-1.0f / (0.0006f * 96000.0f));
        s.recovery = 1.0f - std::exp (-1.0f / (0.045f * 96000.0f));
        for (int i = 0; i < 20000; ++i)
        {
            s.process (6.0f, c.charge, c.floor);
            ASSERT_GE (s.bias, c.floor);
        }
        // Both numbers are negative, so "less than" means further from rest. With a floor of -0.5
        // the bias must have ended between -0.5 and -0.25.
        EXPECT_LT (s.bias, c.floor * 0.5f) << c.charge;

        // output is measured from the moved operating point
        const float bias = s.bias;
        EXPECT_FLOAT_EQ (s.process (0.1f, c.charge, c.floor), amp::tube (0.1f + bias) - amp::tube (bias));

        // One second of silence is about 22 recovery time constants. For a negative bias, being
        // greater than 1 % of the old value means that less than 1 % of the shift is left; the
        // next check forbids overshooting into positive bias.
        for (int i = 0; i < 96000; ++i)
            s.process (0.0f, c.charge, c.floor);
        EXPECT_GT (s.bias, bias * 0.01f) << "recovers toward 0";
        EXPECT_LE (s.bias, 0.0f);
        s.reset();
        EXPECT_EQ (s.bias, 0.0f);
    }
}

TEST (PushPullStage, SymmetricStageIsNormalised)
{
    amp::PushPullStage p;
    p.configure ({ -0.5f, 0.0f, 0.0f });
    EXPECT_NEAR (p.level, 1.7923966f, 1e-5f);
    EXPECT_NEAR (p.gain, 0.5583275f, 1e-5f);
    EXPECT_NEAR (p.restOut, 0.0f, 1e-7f);
    EXPECT_NEAR (p.process (8.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (p.process (-8.0f), -1.0f, 1e-6f);
    // Past 8 the halves have nothing more to give, so 20 and 8 must agree exactly.
    EXPECT_EQ (p.process (20.0f), p.process (8.0f));
    // Drive is 0 in this spec, so the transformer is bypassed. Even with a slow coefficient and a
    // steady input its state must stay at exactly 0.
    p.xfmrCoef = 0.99f;
    for (int i = 0; i < 100; ++i)
        p.process (3.0f);
    EXPECT_EQ (p.xfmrState, 0.0f);
}

TEST (PushPullStage, EveryAmpSpecIsQuietAtRestWithUnitGain)
{
    const amp::PushPullSpec specs[] = {
        { -0.55f, 0.02f, 0.6f }, { -0.5f, 0.02f, 0.8f }, { -0.55f, 0.02f, 0.7f }, { -0.6f, 0.01f, 0.4f },
        { -0.55f, 0.03f, 1.0f }, { -0.2f, 0.04f, 0.9f }, { -0.6f, 0.02f, 0.6f },
    };
    for (const auto& spec : specs)
    {
        amp::PushPullStage p;
        p.configure (spec);
        p.xfmrCoef = 0.0f;   // transformer low-pass follows at once
        EXPECT_NEAR (p.process (0.0f), 0.0f, 1e-6f) << spec.bias << " " << spec.asym;
        p.reset();
        // Central difference around rest: the span from -0.001 to 0.001 is 0.002, and any resting
        // output cancels in the subtraction. Calling halves() directly keeps the transformer out
        // of the measured slope.
        const float slope = (p.halves (0.001f, p.level) - p.halves (-0.001f, p.level)) / 0.002f * p.gain;
        EXPECT_NEAR (slope, 1.0f, 2e-3f) << spec.bias << " " << spec.asym;

        // with the core saturating, a loud low tone comes out weaker than without
        amp::PushPullStage dry = p;
        dry.drive = 0.0f;
        p.xfmrCoef = 0.999f;
        float wet = 0, clean = 0;
        for (int i = 0; i < 20000; ++i)
        {
            wet = p.process (6.0f);
            clean = dry.process (6.0f);
        }
        EXPECT_LT (wet, clean) << spec.bias;
    }
}

namespace
{
    std::complex<double> response (const double* b, const double* a, double f, double fs)
    {
        // This is z to the power -1 on the unit circle, so zk runs through 1, z^-1, z^-2 and z^-3
        // for the four coefficients. Dividing by the whole denominator means a[0] need not be 1.
        const auto z = std::polar (1.0, -2.0 * M_PI * f / fs);
        std::complex<double> num = 0, den = 0, zk = 1;
        for (int k = 0; k < 4; ++k, zk *= z)
        {
            num += b[k] * zk;
            den += a[k] * zk;
        }
        return num / den;
    }
}

TEST (ToneStackCoefs, NoDcAndTrebleSetsTheTop)
{
    const amp::ToneStackParts* tables[] = { &amp::kStack1992, &amp::kStack1959, &amp::kStack2203, &amp::kStackSLO,
                                            &amp::kStackTopBoost, &amp::kStackAB763, &amp::kStack5150, &amp::kStackDual };
    const double positions[] = { 0.001, 0.5, 1.0 };
    for (auto* parts : tables)
    {
        for (double t : positions)
            for (double m : positions)
                for (double l : positions)
                {
                    double b[4], a[4];
                    amp::toneStackCoefs (*parts, t, m, l, 96000.0, b, a);
                    const double scale = std::abs (b[0]) + std::abs (b[1]) + std::abs (b[2]) + std::abs (b[3]);
                    // The sum of the numerator coefficients is the numerator at 0 Hz. It is a
                    // difference of large terms, so it is measured against the sum of their
                    // magnitudes and the limit holds for any scaling of the coefficients.
                    EXPECT_NEAR ((b[0] + b[1] + b[2] + b[3]) / scale, 0.0, 1e-12);
                    EXPECT_GT (std::abs (a[0]), 0.0);
                    // a passive stack never gains
                    for (double f : { 30.0, 300.0, 3000.0, 20000.0 })
                        EXPECT_LT (std::abs (response (b, a, f, 96000.0)), 1.0 + 1e-9);
                }
        for (double t : { 0.25, 1.0 })
        {
            double b[4], a[4];
            amp::toneStackCoefs (*parts, t, 0.0, 0.0, 96000.0, b, a);
            // 48 kHz is half the sample rate, which the bilinear transform maps from infinite
            // frequency, where every capacitor is a short. With middle and bass at 0 the lower end
            // of the treble pot is then grounded and its upper end is at the input, so the pot is
            // a plain divider with gain t: 0.25 at a quarter turn.
            EXPECT_NEAR (std::abs (response (b, a, 48000.0, 96000.0)), t, 1e-9);
        }
    }
}

namespace
{
    // The stack as the circuit it is, solved node by node at s = j w: the
    // input drives the treble capacitor C1 into the top of the treble pot and
    // the slope resistor R4 into the junction of C2 and C3; the treble pot's
    // far end meets C2 at the top of the bass pot, a variable resistor down to
    // the top of the middle pot, whose wiper takes C3 and whose far end is
    // ground. The output is the treble wiper.
    std::complex<double> circuitResponse (const amp::ToneStackParts& k, double t, double m, double l, double omega)
    {
        using C = std::complex<double>;
        const C s (0.0, omega);
        // A pot at its end stop has 0 ohms, which would make the admittance infinite. The 1
        // milliohm minimum keeps the matrix finite and is negligible beside the other parts.
        const auto g = [] (double ohms) { return C (1.0 / std::max (ohms, 1e-3), 0.0); };
        // Nodes: 0 treble top, 1 treble wiper, 2 bass top, 3 middle top, 4 slope junction, 5 middle
        // wiper; the input is 1 V.
        constexpr int nodes = 6;
        C y[nodes][nodes] {};
        C rhs[nodes] {};
        // Standard nodal stamp: a part between two nodes adds its admittance to both diagonal
        // entries and subtracts it from the two entries that couple them.
        const auto link = [&] (int a, int b, C admittance)
        {
            y[a][a] += admittance;
            y[b][b] += admittance;
            y[a][b] -= admittance;
            y[b][a] -= admittance;
        };
        // The input voltage is known, so it has no node of its own. Its part loads the diagonal,
        // and the current it drives at 1 V goes to the right-hand side.
        const auto toInput = [&] (int a, C admittance) { y[a][a] += admittance; rhs[a] += admittance; };
        toInput (0, s * k.C1);
        toInput (4, g (k.R4));
        link (0, 1, g ((1.0 - t) * k.R1));
        link (1, 2, g (t * k.R1));
        link (4, 2, s * k.C2);
        link (4, 5, s * k.C3);
        link (2, 3, g (l * k.R2));
        link (3, 5, g ((1.0 - m) * k.R3));
        // Ground is at 0 V and is not a node either, so this part appears on the diagonal alone.
        y[5][5] += g (m * k.R3);

        // Gauss-Jordan elimination with row pivoting. The pots and capacitors give entries many
        // orders of magnitude apart, and dividing by the largest one left in the column keeps
        // rounding errors small.
        for (int col = 0; col < nodes; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < nodes; ++r)
                if (std::abs (y[r][col]) > std::abs (y[pivot][col]))
                    pivot = r;
            std::swap (y[col], y[pivot]);
            std::swap (rhs[col], rhs[pivot]);
            // Rows above the pivot are cleared as well as those below. The matrix ends up
            // diagonal, so the wiper voltage at node 1 is a single division with no back
            // substitution.
            for (int r = 0; r < nodes; ++r)
                if (r != col)
                {
                    const C f = y[r][col] / y[col][col];
                    for (int c = col; c < nodes; ++c)
                        y[r][c] -= f * y[col][c];
                    rhs[r] -= f * rhs[col];
                }
        }
        return rhs[1] / y[1][1];
    }
}

// Every table and pot setting, the middle control swept: the discretised
// stack matches the circuit solved here, at the frequency the bilinear
// transform maps it to.
TEST (ToneStackCoefs, ResponseMatchesTheCircuitAsTheMiddleMoves)
{
    const amp::ToneStackParts* tables[] = { &amp::kStack1992, &amp::kStack1959, &amp::kStack2203, &amp::kStackSLO,
                                            &amp::kStackTopBoost, &amp::kStackAB763, &amp::kStack5150, &amp::kStackDual };
    const double fs = 96000.0;
    for (auto* parts : tables)
        for (double m : { 0.0, 0.1, 0.35, 0.5, 0.8, 1.0 })
            for (const auto& [t, l] : { std::pair { 0.5, 0.5 }, std::pair { 0.2, 0.9 }, std::pair { 1.0, 0.0 } })
            {
                double b[4], a[4];
                amp::toneStackCoefs (*parts, t, m, l, fs, b, a);
                for (double f : { 40.0, 150.0, 400.0, 1000.0, 2500.0, 7000.0, 16000.0 })
                {
                    const auto digital = response (b, a, f, fs);
                    // The bilinear transform bends the frequency axis, so the circuit must be
                    // asked at the bent frequency. At f = 16000 and fs = 96000, tan (pi / 6) =
                    // 0.577 gives 110851 rad/s, about 17.6 kHz; comparing both at 16 kHz would
                    // show a false error.
                    const auto analog = circuitResponse (*parts, t, m, l, 2.0 * fs * std::tan (M_PI * f / fs));
                    ASSERT_LT (std::abs (digital - analog), 1e-6 * std::abs (analog) + 1e-9)
                        << "R4 " << parts->R4 << " C1 " << parts->C1 << " t " << t << " m " << m << " l " << l << " at " << f
                        << " Hz: " << std::abs (digital) << " against " << std::abs (analog);
                }
            }
}

// The output transformer's core: a constant input charges the 30 Hz
// low-pass as 1 - c^k, and twice what the saturated core cannot pass of it,
// x - clip3(2.5 drive x) / (2.5 drive), is taken away from the stage output.
TEST (PushPullStage, TransformerTakesAwayTwiceWhatTheCoreCannotPass)
{
    // The rational part reaches exactly 1 at u = 3, as 3 * 36 / 108, so it joins the flat ends
    // without a step. Near 0 it is close to u, so a small signal loses almost nothing in the core.
    const auto clip3 = [] (double u) { return u > 3.0 ? 1.0 : u < -3.0 ? -1.0 : u * (u * u + 27.0) / (9.0 * u * u + 27.0); };
    const double rate = 96000.0, coef = std::exp (-2.0 * M_PI * 30.0 / rate);
    const struct { float bias, asym, drive, input; } cases[] = {
        { -0.5f, 0.02f, 0.8f, 0.7f }, { -0.55f, 0.03f, 1.0f, 3.0f }, { -0.2f, 0.04f, 0.9f, -2.0f }, { -0.6f, 0.01f, 0.4f, 6.0f },
    };
    for (const auto& c : cases)
    {
        amp::PushPullStage wet;
        wet.configure ({ c.bias, c.asym, c.drive });
        wet.xfmrCoef = (float) coef;
        amp::PushPullStage dry = wet;
        dry.drive = 0.0f;
        const double d = 2.5 * c.drive;
        for (int k = 1; k <= 4000; ++k)
        {
            const double plain = dry.process (c.input);
            // Counting from k = 1 fits a low-pass that starts at 0 and has already taken in the
            // first sample when that sample's output is formed.
            const double state = plain * (1.0 - std::pow (coef, k));
            // With drive 0.8, d is 2. A state of 1.5 gives u = 3, the core passes 1 / 2, and 2 *
            // (1.5 - 0.5) = 2 is taken away.
            const double expected = plain - 2.0 * (state - clip3 (state * d) / d);
            const double got = wet.process (c.input);
            if (k % 500 == 0)
            {
                ASSERT_NEAR (got, expected, 2e-4 * std::max (1.0, std::abs (expected))) << "input " << c.input << " sample " << k;
            }
        }
    }
}

TEST (SpeakerSpecFor, TableAndFallback)
{
    struct Case { int cabinet; float compression, excursion, breakup; };
    const Case cases[] = {
        { 0, 1.0f, 0.8f, 1.5f }, { 1, 1.6f, 1.1f, 2.5f }, { 2, 0.3f, 0.5f, 1.0f }, { 3, 0.7f, 0.6f, 1.8f },
        { 4, 0.5f, 0.5f, 1.6f }, { 5, 1.0f, 0.7f, 2.0f }, { 6, 0.4f, 0.7f, 1.0f }, { 7, 0.5f, 0.6f, 1.4f },
        { 8, 0.4f, 0.8f, 0.8f }, { 9, 0.7f, 0.9f, 1.2f }, { 10, 0.6f, 0.6f, 0.8f },
        { 11, 0.5f, 0.5f, 1.6f }, { 12, 0.5f, 0.5f, 1.6f }, { -1, 0.5f, 0.5f, 1.6f }, { 1000, 0.5f, 0.5f, 1.6f },
    };
    for (const auto& c : cases)
    {
        const auto s = amp::speakerSpecFor (c.cabinet);
        EXPECT_EQ (s.compression, c.compression) << c.cabinet;
        EXPECT_EQ (s.excursion, c.excursion) << c.cabinet;
        EXPECT_EQ (s.breakup, c.breakup) << c.cabinet;
    }
}

TEST (SpeakerDrive, LineOutPassesAndSpeakersCompressLoudPassages)
{
    amp::SpeakerDrive sp;
    sp.prepare (96000.0);
    // Index 12 switches the speaker off: samples pass unchanged and the envelope does not move.
    // The table lookup still returns the fallback spec for 12, so it is the active flag that tells
    // the two cases apart.
    sp.followCabinet (12);
    EXPECT_FALSE (sp.active);
    for (float x : { 0.0f, 0.3f, -5.0f, 17.0f })
        EXPECT_EQ (sp.process (x), x);
    EXPECT_EQ (sp.env, 0.0f);

    sp.followCabinet (4);
    EXPECT_TRUE (sp.active);
    EXPECT_EQ (sp.spec.compression, 0.5f);

    // silence: only the tiny offset of the excursion term
    float y = 0;
    for (int i = 0; i < 1000; ++i)
        y = sp.process (0.0f);
    EXPECT_LT (std::abs (y), 1e-4f);

    // a loud tone is pressed down relative to a quiet one
    amp::SpeakerDrive loud = sp, quiet = sp;
    float peakLoud = 0, peakQuiet = 0;
    for (int i = 0; i < 96000; ++i)
    {
        const float s = std::sin (2.0f * (float) M_PI * 440.0f * (float) i / 96000.0f);
        const float a = loud.process (2.0f * s), b = quiet.process (0.05f * s);
        // Peaks are taken from roughly the last 62 ms only, about 27 cycles of 440 Hz, after the
        // envelopes have had more than 0.9 s to settle.
        if (i > 90000)
        {
            peakLoud = std::max (peakLoud, std::abs (a));
            peakQuiet = std::max (peakQuiet, std::abs (b));
        }
    }
    // Dividing each peak by its input amplitude gives a gain. The loud gain must be at least 10 %
    // below the quiet one, while the quiet one stays near 1.
    EXPECT_LT (peakLoud / 2.0f, 0.9f * peakQuiet / 0.05f);
    EXPECT_NEAR (peakQuiet / 0.05f, 1.0f, 0.1f);
}

TEST (Glide, PerSampleAndSubBlockStepsAgree)
{
    amp::Glide g;
    g.setTime (0.02, 96000.0);
    EXPECT_FLOAT_EQ (g.coef, (float) std::exp (-1.0 / (0.02 * 96000.0)));
    g.value = 1.0f;
    g.target = 0.0f;
    amp::Glide h = g;
    for (int i = 0; i < 64; ++i)
        g.step();
    // One step of 64 samples must land where 64 single steps do. From 1 toward 0 both give coef^64
    // = exp (-64 / 1920), about 0.967; the small tolerance is for the rounding of the 64 single
    // steps.
    h.advance (64);
    EXPECT_NEAR (g.value, h.value, 1e-5f);
    EXPECT_FLOAT_EQ (h.value, std::pow (h.coef, 64.0f));
    h.snap();
    EXPECT_EQ (h.value, 0.0f);
}

TEST (ToneStack, RedesignsOnlyWhenAPotMoves)
{
    amp::ToneStack t;
    t.prepare (96000.0, amp::kStack2203);
    // -1 lies outside the pots' range, so the first advance() sees a change and designs the filter
    // even though it moves on by 0 samples.
    EXPECT_EQ (t.lastTreble, -1.0f);
    t.setTargets (0.5f, 0.5f, amp::bassPot (5.0f));
    t.snap();
    t.advance (0);
    EXPECT_EQ (t.a[0], 1.0);
    EXPECT_EQ (t.lastTreble, 0.5f);
    const double b0 = t.b[0];

    t.process (1.0);
    const double s1 = t.s1;
    t.b[0] = 42.0;   // marker: an unneeded redesign would overwrite it
    t.advance (64);
    EXPECT_EQ (t.b[0], 42.0);
    // The true coefficient is put back first; with the marker left in, the check for a changed
    // value below would pass without a redesign.
    t.b[0] = b0;

    t.treble.target = 1.0f;
    t.advance (64);
    EXPECT_NE (t.b[0], b0);
    // The glide is still on its way to 1, and the design must be made for where the pot is now,
    // not for its target.
    EXPECT_EQ (t.lastTreble, t.treble.value);
    EXPECT_EQ (t.s1, s1) << "a redesign keeps the state";
}

TEST (ToneStack, PotTapers)
{
    EXPECT_EQ (amp::linearPot (0.0f), 0.001f);
    EXPECT_EQ (amp::linearPot (-3.0f), 0.001f);
    EXPECT_FLOAT_EQ (amp::linearPot (7.0f), 0.7f);
    EXPECT_NEAR (amp::bassPot (0.0f), 0.0333733f, 1e-6f);
    EXPECT_EQ (amp::bassPot (10.0f), 1.0f);
}

namespace
{
    // A loud, wide signal that crosses every region of the curves (rest,
    // clipping, beyond the clamp), with single specials on fixed samples.
    std::vector<float> wideSignal (int n)
    {
        // n must be at least 105, because fixed samples up to index 104 are overwritten below.
        std::vector<float> x ((size_t) n);
        std::uint32_t seed = 12345;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The seed wraps at 32 bits by design of the generator. Its top 24 bits fit a float
            // exactly, so noise lies in -0.5 to just under 0.5 and is the same on each run.
            const float noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
            x[(size_t) i] = 9.0f * (float) std::sin (0.003 * i) * (float) std::sin (0.0001 * i) + 2.0f * noise;
        }
        x[100] = 0.0f;
        x[101] = -0.0f;
        x[102] = 1e-30f;
        x[103] = 1e30f;
        x[104] = -std::numeric_limits<float>::infinity();
        return x;
    }

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
}

// The block forms run the curves four samples at a time; any step taken in
// another order or rounded differently shows here as a changed bit.
TEST (PushPullStage, BlockFormMatchesPerSampleBitForBit)
{
    // The third spec has drive 0, so the path without the transformer is compared too.
    const amp::PushPullSpec specs[] = { { -0.55f, 0.02f, 0.6f }, { -0.2f, 0.04f, 0.9f }, { -0.6f, 0.01f, 0.0f } };
    const auto input = wideSignal (3000);
    for (const auto& spec : specs)
        for (const int block : { 1, 3, 4, 12, 61, 64, 130, 512 })
        {
            amp::PushPullStage one, many;
            one.prepare (spec, 192000.0);
            many.prepare (spec, 192000.0);
            auto x = input;
            for (size_t start = 0; start < x.size(); start += (size_t) block)
                many.processBlock (x.data() + start, (int) std::min<size_t> ((size_t) block, x.size() - start));
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float y = one.process (input[i]);
                ASSERT_TRUE (sameBits (y, x[i])) << "drive " << spec.drive << " block " << block << " sample " << i
                                                 << ": " << y << " vs " << x[i];
            }
            EXPECT_TRUE (sameBits (one.xfmrState, many.xfmrState));
        }
}

TEST (SpeakerDrive, BlockFormMatchesPerSampleBitForBit)
{
    auto input = wideSignal (3000);
    for (auto& v : input)
        v *= 0.2f;   // the speaker sees the power stage's output, about 1 at most
    // Scaled by 0.2, the 1e30 special would still be 2e29; 40 takes its place as a large but
    // finite peak.
    input[103] = 40.0f;
    // Cabinet 12 is the inactive case, so the block form must pass its input through unchanged as
    // well.
    for (const int cabinet : { 0, 1, 4, 10, 12 })
        for (const int block : { 1, 5, 12, 64, 200 })
        {
            amp::SpeakerDrive one, many;
            one.prepare (192000.0);
            many.prepare (192000.0);
            one.followCabinet (cabinet);
            many.followCabinet (cabinet);
            auto x = input;
            for (size_t start = 0; start < x.size(); start += (size_t) block)
                many.processBlock (x.data() + start, (int) std::min<size_t> ((size_t) block, x.size() - start));
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float y = one.process (input[i]);
                ASSERT_TRUE (sameBits (y, x[i])) << "cabinet " << cabinet << " block " << block << " sample " << i
                                                 << ": " << y << " vs " << x[i];
            }
            EXPECT_TRUE (sameBits (one.env, many.env) && sameBits (one.lp1k, many.lp1k));
        }
}
