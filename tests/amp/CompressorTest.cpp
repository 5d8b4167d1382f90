#include "amp/Compressor.h"
#include "amp/pedals/BlockLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    amp::Compressor withCurve (float T, float K, float R)
    {
        amp::Compressor c;
        c.thresholdDb = T;
        c.kneeDb = K;
        c.ratio = R;
        return c;
    }
}

TEST (Compressor, StaticCurve)
{
    struct Case { float T, K, R, in, out; };
    const Case cases[] = {
        { -3, 0, 20, -10, -10 },
        { -3, 0, 20, -3, -3 },
        { -3, 0, 20, 0, -2.85f },
        { -3, 0, 20, 17, -2.0f },
        { -24, 30, 12, -24, -24 },
        { -24, 30, 12, -60, -60 },
        { -24, 30, 12, 6, -7.75f },        // end of the knee: -24 + 30 - 13.75
        { -24, 30, 12, -9, -9 - 11.0f / 12.0f * 225.0f / 60.0f },
        { -24, 30, 12, 18, -7.75f + 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (withCurve (c.T, c.K, c.R).curve (c.in), c.out, 1e-4f)
            << "T " << c.T << " K " << c.K << " R " << c.R << " in " << c.in;
}

TEST (Compressor, KneeMeetsTheStraightPartWithEqualValueAndSlope)
{
    for (auto settings : { withCurve (-24, 30, 12), withCurve (-14, 6, 3), withCurve (-30, 10, 2) })
    {
        const float end = settings.thresholdDb + settings.kneeDb;
        const float e = 0.01f;
        EXPECT_NEAR (settings.curve (end - e), settings.curve (end + e), 2.5f * e / settings.ratio + 1e-4f);
        const float slopeBelow = (settings.curve (end - e) - settings.curve (end - 2 * e)) / e;
        const float slopeAbove = (settings.curve (end + 2 * e) - settings.curve (end + e)) / e;
        EXPECT_NEAR (slopeBelow, 1.0f / settings.ratio, 0.02f);
        EXPECT_NEAR (slopeAbove, 1.0f / settings.ratio, 0.02f);
    }
}

TEST (Compressor, MakeUpGainOfTheLimiterSettings)
{
    const auto limiter = withCurve (-3, 0, 20);
    EXPECT_NEAR (-0.6f * limiter.curve (0.0f), 1.71f, 1e-5f);
}

TEST (Compressor, CoefficientsFromTimesWithTheirFloors)
{
    struct Case { float attack, release; double rate, attackSeconds, releaseSeconds; };
    const Case cases[] = {
        { 0.003f, 0.25f, 48000, 0.003f, 0.25f },
        { 0.0f, 0.0f, 48000, 0.0001f, 0.001f },
        { -1.0f, -1.0f, 192000, 0.0001f, 0.001f },
        { 0.02f, 0.5f, 96000, 0.02f, 0.5f },
    };
    for (const auto& c : cases)
    {
        amp::Compressor comp;
        comp.attack = c.attack;
        comp.release = c.release;
        comp.sampleRate = c.rate;
        comp.updateCoefs();
        EXPECT_FLOAT_EQ (comp.attackCoef, (float) std::exp (-1.0 / (c.attackSeconds * c.rate)));
        EXPECT_FLOAT_EQ (comp.releaseCoef, (float) std::exp (-1.0 / (c.releaseSeconds * c.rate)));
    }
}

TEST (Compressor, GainComputerAttacksDownAndReleasesUp)
{
    auto comp = withCurve (-20, 0, 4);
    comp.attack = 0.001f;
    comp.release = 0.1f;
    comp.updateCoefs();

    // A steady level at 0 dB settles on the static curve: -20 + 20/4 = -15, a change of -15 dB.
    float change = 0;
    for (int i = 0; i < 48000; ++i)
        change = comp.advance (1.0f);
    EXPECT_NEAR (change, -15.0f, 1e-3f);

    // The first step down uses the attack coefficient...
    comp.gainReductionDb = 0;
    const float firstAttack = comp.advance (1.0f);
    EXPECT_NEAR (firstAttack, -15.0f * (1.0f - comp.attackCoef), 1e-4f);

    // ...and the way back up after silence uses the release coefficient.
    comp.gainReductionDb = -15.0f;
    const float firstRelease = comp.advance (0.0f);
    EXPECT_NEAR (firstRelease, -15.0f * comp.releaseCoef, 1e-4f);
    EXPECT_GT (firstRelease, -15.0f);
}

// The targets of a run are taken four or eight samples at a time in vector
// registers; they must be the one-sample form's to the bit wherever a level
// falls: on either side of the threshold and inside the knee, at a hard knee,
// at the quiet floor, at zero, subnormal, huge and infinite levels and NaN,
// in each lane, and in runs whose last samples make no full vector.
TEST (Compressor, TargetsOfARunAreTheOneSampleTargetsToTheBit)
{
    std::vector<float> levels;
    for (int i = -1500; i <= 400; ++i)
        levels.push_back ((i % 2 == 0 ? 1.0f : -1.0f) * std::pow (10.0f, (float) i / 200.0f));   // -150 to +40 dB
    for (float v : { 0.0f, -0.0f, 1.0e-6f, 1.0000001e-6f, 1.0e-40f, 3.0e38f, INFINITY, -INFINITY, NAN, 1.0f, 1.4142135f })
        levels.push_back (v);

    // Every instruction-set level the processor runs takes its own form.
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2, amp::BlockLevel::avx512 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (const auto& curve : { withCurve (-24, 30, 12), withCurve (-3, 0, 20), withCurve (-14, 14, 2.5f) })
            for (int n : { (int) levels.size(), 1, 3, 6, 7, 9, 12, 15, 16 })
                for (int offset = 0; offset < 8 && offset < n; ++offset)
                {
                    // Each offset moves every level into the next lane.
                    const float* from = levels.data() + (levels.size() - (size_t) n) + offset;
                    const int count = n - offset;
                    std::vector<float> t ((size_t) count);
                    curve.targetsFor (from, t.data(), count);
                    for (int i = 0; i < count; ++i)
                    {
                        const float want = curve.targetFor (std::abs (from[i]));
                        ASSERT_EQ (std::memcmp (&t[(size_t) i], &want, sizeof want), 0)
                            << "level " << from[i] << ": " << t[(size_t) i] << " against " << want << " at set " << (int) level;
                    }
                }
    }
    amp::setBlockLevel (amp::bestBlockLevel());
}
