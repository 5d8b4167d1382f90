/*
 * Checks fuzz, boost and bass pedals by setting public knob fields, calling prepare so that they
 * take effect at a sample rate, then reading derived gains and filter coefficients or running
 * samples through process. Sound is compared with a second render, a separately designed one-pole
 * filter or a bound, not with stored output. Pedals keep state between samples, so comparisons
 * start from newly built ones and feed both sides the same samples in the same order.
 */
#include "amp/pedals/bass/Dark7.h"
#include "amp/pedals/bass/SteelBass.h"
#include "amp/pedals/drive/BigPi.h"
#include "amp/pedals/drive/RoundFuzz.h"
#include "amp/pedals/drive/SilverBoost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace fuzz_boost_bass_test
{

namespace
{
// The fixed default seed makes repeated calls return identical samples, so separate renders can be
// compared exactly. Values lie from -amplitude up to amplitude.
std::vector<float> noise (int n, unsigned seed = 4, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}

// Takes an amplitude ratio, so 10 gives 20 dB. The ratio must be above zero for a finite result.
double db (double g) { return 20.0 * std::log10 (g); }
} // namespace

TEST (FuzzBoostBass, GainKnobsSpanTheirDocumentedRanges)
{
    // A plain function pointer can hold these lambdas because they capture nothing. Each sets its
    // knob before prepare, which works out the gain that is read back.
    struct Case { const char* what; float knob; double expectedDb; double (*gainDb) (float); };
    // The middle points pin the curve's shape, not just its ends. Fuzz 6 fits a square law: 12 +
    // 43.2 * 0.6^2 = 27.552 dB, and the same law reaches 55.2 at 10. Sustain 6 fits 8 + 46 * 0.6^2
    // = 24.56, but that law would reach 54 at 10, where 50 is expected.
    const Case cases[] {
        { "fuzz 0", 0, 12.0, [] (float k) { amp::RoundFuzz p; p.fuzz = k; p.prepare (96000); return db (p.fuzzGain); } },
        { "fuzz 6", 6, 27.552, [] (float k) { amp::RoundFuzz p; p.fuzz = k; p.prepare (96000); return db (p.fuzzGain); } },
        { "fuzz 10", 10, 55.2, [] (float k) { amp::RoundFuzz p; p.fuzz = k; p.prepare (96000); return db (p.fuzzGain); } },
        { "fuzz volume 0", 0, -26.0 - 12.5, [] (float k) { amp::RoundFuzz p; p.volume = k; p.prepare (96000); return db (p.volumeGain); } },
        { "sustain 0", 0, 8.0, [] (float k) { amp::BigPi p; p.sustain = k; p.prepare (96000); return db (p.sustainGain); } },
        { "sustain 6", 6, 24.56, [] (float k) { amp::BigPi p; p.sustain = k; p.prepare (96000); return db (p.sustainGain); } },
        { "sustain 10", 10, 50.0, [] (float k) { amp::BigPi p; p.sustain = k; p.prepare (96000); return db (p.sustainGain); } },
        { "boost 10", 10, 20.0, [] (float k) { amp::SilverBoost p; p.boost = k; p.prepare (96000); return db (p.boostGain); } },
        { "bass drive 0", 0, -4.0, [] (float k) { amp::SteelBass p; p.drive = k; p.prepare (96000); return db (p.driveGain); } },
        { "bass drive 10", 10, 30.0, [] (float k) { amp::SteelBass p; p.drive = k; p.prepare (96000); return db (p.driveGain); } },
        { "dark drive 10", 10, 46.0, [] (float k) { amp::Dark7 p; p.drive = k; p.prepare (96000); return db (p.driveGain); } },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.gainDb (c.knob), c.expectedDb, 1e-3) << c.what;
}

TEST (FuzzBoostBass, FuzzBiasFollowsALimitedEnvelopeAtAPerSampleRate)
{
    amp::RoundFuzz p;
    p.prepare (96000.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (p.process (0.0f), 0.0f);

    // A huge first sample drives |g| far past 4, which feeds the envelope 4.
    p.process (1000.0f);
    // One step from zero gives 0.0016. The silence before it must leave the envelope at zero for
    // this to hold.
    EXPECT_FLOAT_EQ (p.biasEnvelope, 4.0f * 0.0004f);

    // The same 10 ms of loud playing moves the envelope further at the
    // higher rate, because the coefficient is per sample.
    auto envelopeAfter = [] (double rate) {
        amp::RoundFuzz f;
        f.fuzz = 10.0f;
        f.prepare (rate);
        for (int i = 0; i < (int) (0.01 * rate); ++i)
            f.process (0.8f * (float) std::sin (2.0 * M_PI * 220.0 * i / rate));
        return f.biasEnvelope;
    };
    // For a steady input, 960 steps of 0.0004 cover about 32% of the way and 1920 steps about 54%,
    // a ratio near 1.7. A coefficient scaled to the rate would bring the ratio close to 1.
    EXPECT_GT (envelopeAfter (192000.0), 1.5f * envelopeAfter (96000.0));

    // reset brings the bias back: silence is exactly silent again.
    p.reset();
    EXPECT_EQ (p.biasEnvelope, 0.0f);
    EXPECT_EQ (p.process (0.0f), 0.0f);
}

TEST (FuzzBoostBass, BrightSwitchIsOnForAnyNonZeroValue)
{
    auto render = [] (int bright) {
        amp::SilverBoost p;
        p.bright = bright;
        p.prepare (96000.0);
        std::vector<float> out;
        for (float x : noise (512))
            out.push_back (p.process (x));
        return out;
    };
    EXPECT_EQ (render (1), render (2));
    EXPECT_NE (render (0), render (1));

    // The clipper holds even a wild input near its 1.4 knee.
    amp::SilverBoost p;
    p.boost = 10.0f;
    p.prepare (96000.0);
    float peak = 0.0f;
    for (float x : noise (20000, 2, 50.0f))
        peak = std::max (peak, std::fabs (p.process (x)));
    // Boost 10 is a gain of ten, which alone would take the noise peaks to about 500.
    EXPECT_LT (peak, 2.0f);
}

TEST (FuzzBoostBass, BassPreampsAtBlendZeroPassTheCleanPathAlone)
{
    const auto in = noise (2000, 6, 0.3f);
    amp::OnePole hp;
    hp.design (amp::OnePole::HighPass, 25.0, 96000.0);

    amp::SteelBass steel;
    steel.blend = 0.0f;
    // Full drive makes any leak from the driven path show up in the exact comparison below.
    steel.drive = 10.0f;
    steel.prepare (96000.0);
    EXPECT_NEAR (0.25f * steel.driveGain, 7.906f, 1e-3f);

    amp::Dark7 dark;
    dark.blend = 0.0f;
    dark.prepare (96000.0);
    for (float x : in)
    {
        // One reference filter serves both pedals, so it must advance exactly once per input
        // sample to stay in step with them.
        const float h = hp.process (x);
        ASSERT_EQ (steel.process (x), h * steel.levelGain);
        ASSERT_NEAR (dark.process (x), h * dark.levelGain, 1e-5f * std::fabs (h) + 1e-7f);
    }
}

TEST (FuzzBoostBass, BlendsAreLimitedToTheirEnds)
{
    struct Case { float knob, expected; };
    for (const auto& c : { Case { 12.0f, 1.0f }, Case { -2.0f, 0.0f }, Case { 5.0f, 0.5f } })
    {
        amp::SteelBass s;
        amp::Dark7 d;
        s.blend = d.blend = c.knob;
        s.prepare (48000.0);
        d.prepare (48000.0);
        // The mix is a tenth of the knob, so 12 and -2 would give 1.2 and -0.2 without the limit.
        EXPECT_EQ (s.blendMix, c.expected) << c.knob;
        EXPECT_EQ (d.blendMix, c.expected) << c.knob;
    }
}

TEST (FuzzBoostBass, GruntMovesTheDrivePathsLowCut)
{
    struct Case { float grunt; double hz; };
    // The corner moves by equal ratios: halfway is 400 * sqrt (40 / 400) = 126.491 Hz, not the 220
    // Hz of a linear sweep.
    for (const auto& c : { Case { 0, 400 }, Case { 5, 126.491 }, Case { 10, 40 } })
    {
        amp::Dark7 p;
        p.grunt = c.grunt;
        p.prepare (96000.0);
        amp::OnePole ref;
        ref.design (amp::OnePole::HighPass, c.hz, 96000.0);
        EXPECT_NEAR (p.gruntHp.b0, ref.b0, 1e-7) << c.grunt;
    }
}
} // namespace fuzz_boost_bass_test
