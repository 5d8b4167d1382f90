// The valve amplifiers' supply moves once per short run along its slope over
// the last run, where the circuit moves it sample by sample. Against a
// straight per-sample form of the same supply feeding the same sagging stage,
// it must stay far below hearing, on runs of every length a block can end in;
// and the sag it reports must be the circuit's. The stage here is driven much
// harder than any amplifier's (about -92 dB; the amplifiers' renders
// differ by less than -120 dBFS); a supply held over each run instead of
// following its slope comes out near -65 dB.
#include "amp/models/SagSupply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace sag_supply_test
{

namespace
{
constexpr double rate = 96000.0;
const amp::SagSupply::Curve curve { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f };

// A stage the supply feeds: driven harder and delivering less as it sags.
float saggingStage (float x, float s) { return 3.0f * std::tanh (4.0f * x / s) * s; }

// A pluck that drives the supply well into its sag, then a quiet tail in
// which it recovers.
std::vector<float> pluck (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        x[(size_t) i] = (float) (0.9 * std::sin (2.0 * M_PI * 110.0 * t) * std::exp (-3.0 * t)
                                 + 0.2 * std::sin (2.0 * M_PI * 1750.0 * t) * std::exp (-9.0 * t));
    }
    return x;
}

// The circuit's form: each sample's supply from the sample before, with the
// computer set up as the supply sets up its own.
struct PerSampleSupply
{
    amp::Compressor computer;
    float makeupDb = 0.0f, sagCoef = 0.0f, sagDb = 0.0f;
    amp::DbGain supply, powerGain;

    PerSampleSupply()
    {
        amp::SagSupply configured;
        configured.prepare (rate, curve);
        computer = configured.computer;
        makeupDb = configured.makeupDb;
        sagCoef = configured.sagCoef;
        supply.reset (0.0f);
        powerGain.reset (makeupDb);
    }

    float process (float x)
    {
        const float e = saggingStage (x, supply (sagDb));
        const float reductionDb = computer.advance (std::abs (e));
        sagDb = sagCoef * sagDb + (1.0f - sagCoef) * reductionDb;
        return e * powerGain (reductionDb + makeupDb);
    }
};
} // namespace

TEST (SagSupply, FollowsThePerSampleSupplyOnRunsOfEveryLength)
{
    const auto input = pluck ((int) rate);   // one second
    PerSampleSupply reference;
    amp::SagSupply sag;
    sag.prepare (rate, curve);

    std::vector<float> want (input.size()), got = input;
    for (size_t i = 0; i < input.size(); ++i)
        want[i] = reference.process (input[i]);

    // Runs as a model's sub-blocks cut them: full runs and the short ones at
    // the end of a block, down to a single sample.
    static const int lengths[] = { 16, 16, 16, 16, 1, 7, 16, 9, 15, 16, 3 };
    float lowestSag = 0.0f;
    size_t at = 0;
    for (int k = 0; at < got.size(); ++k)
    {
        const int m = (int) std::min<size_t> ((size_t) lengths[k % 11], got.size() - at);
        const float* s = sag.levels (m);
        for (int i = 0; i < m; ++i)
            got[at + (size_t) i] = saggingStage (got[at + (size_t) i], s[i]);
        sag.drive (got.data() + at, m);
        at += (size_t) m;
        lowestSag = std::min (lowestSag, sag.sagDb);
    }

    float peak = 0.0f, largest = 0.0f;
    for (size_t i = 0; i < got.size(); ++i)
    {
        peak = std::max (peak, std::abs (want[i]));
        largest = std::max (largest, std::abs (want[i] - got[i]));
    }
    EXPECT_LT (lowestSag, -3.0f) << "the pluck must drive the supply into its sag";
    EXPECT_LT (20.0 * std::log10 ((double) largest / (double) peak), -85.0);
    EXPECT_NEAR (sag.sagDb, reference.sagDb, 1.0e-3f);
}

// A run through drive() takes its gains apart from the smoothing, but a
// model may also follow sample by sample (dual mono in lanes does): both must
// give the same samples to the bit, through the gain's exact steps (every
// 256th sample, and every step too large for its series: a pluck that stops
// dead, and a computer so fast that its gain leaps by whole decibels) and on
// runs of every length.
TEST (SagSupply, RunsGiveTheSampleFollowersSamplesToTheBit)
{
    auto input = pluck ((int) rate / 2);
    for (size_t i = input.size() / 3; i < input.size() / 2; ++i)
        input[i] = 0.0f;   // the load goes at once: large steps of the gain
    for (size_t i = input.size() / 2; i < input.size() / 2 + 200; ++i)
        input[i] = 4.0f;   // and comes back at once

    const amp::SagSupply::Curve fast { -40.0f, 0.0f, 20.0f, 0.0001f, 0.0002f };
    for (const auto& c : { curve, fast })
    {
        amp::SagSupply inRuns, bySample;
        inRuns.prepare (rate, c);
        bySample.prepare (rate, c);
        std::vector<float> got = input, want = input;
        static const int lengths[] = { 16, 16, 1, 7, 16, 9, 15, 16, 3, 2 };
        size_t at = 0;
        for (int k = 0; at < input.size(); ++k)
        {
            const int m = (int) std::min<size_t> ((size_t) lengths[k % 10], input.size() - at);
            inRuns.levels (m);
            inRuns.drive (got.data() + at, m);

            bySample.levels (m);
            auto f = bySample.beginRun();
            amp::SagSupply::Targets t;
            bySample.targetsFor (want.data() + at, t, m);
            for (int i = 0; i < m; ++i)
                want[at + (size_t) i] = bySample.follow (f, want[at + (size_t) i], t[(size_t) i]);
            bySample.endRun (f, m);
            at += (size_t) m;
        }
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (std::memcmp (&got[i], &want[i], sizeof (float)), 0)
                << "attack " << c.attack << ", sample " << i << ": " << got[i] << " against " << want[i];
        EXPECT_EQ (inRuns.sagDb, bySample.sagDb);
        EXPECT_EQ (inRuns.powerGain.gain, bySample.powerGain.gain);
        EXPECT_EQ (inRuns.powerGain.sinceExact, bySample.powerGain.sinceExact);
    }
}

TEST (SagSupply, RestsAtFullSupplyAndRecoversAfterTheLoad)
{
    amp::SagSupply sag;
    sag.prepare (rate, curve);
    const float* s = sag.levels (16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (s[i], 1.0f);

    // A loud run lowers the supply and the gain into the power stage ...
    std::vector<float> e (16);
    for (int k = 0; k < 2000; ++k)
    {
        sag.levels (16);
        std::fill (e.begin(), e.end(), 2.0f);
        sag.drive (e.data(), 16);
    }
    EXPECT_LT (sag.sagDb, -3.0f);
    EXPECT_LT (sag.levels (16)[15], 0.7f);
    EXPECT_LT (e[15], 2.0f * std::pow (10.0f, sag.makeupDb / 20.0f));

    // ... and in silence both return; the extrapolation never overshoots
    // into a supply above its rest.
    for (int k = 0; k < 60000; ++k)
    {
        const float* levels = sag.levels (16);
        for (int i = 0; i < 16; ++i)
            ASSERT_LE (levels[i], 1.0f + 1.0e-6f);
        std::fill (e.begin(), e.end(), 0.0f);
        sag.drive (e.data(), 16);
    }
    EXPECT_GT (sag.sagDb, -0.01f);

    sag.reset();
    EXPECT_EQ (sag.sagDb, 0.0f);
    EXPECT_EQ (sag.levels (1)[0], 1.0f);
}
} // namespace sag_supply_test
