// Black 65: the tremolo's rate and depth, the spring reverb's level and
// timing, and its fixed-middle tone stack.
#include "amp/models/Black65Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using namespace circuit_test;

namespace
{
constexpr double rate = 96000.0;

// Builds a settled amp: reset comes after the knobs, so their glides start on target and a test
// hears no fade-in of its settings. The tremolo phase is not among the things reset restarts.
std::unique_ptr<amp::Black65Model> black65 (float reverb, float speed, float intensity)
{
    auto m = std::make_unique<amp::Black65Model>();
    m->prepare (rate, 512);
    m->setParam (3, reverb);
    m->setParam (4, speed);
    m->setParam (5, intensity);
    m->reset();
    return m;
}

// Times (s) at which an envelope falls through the middle of its range.
std::vector<double> fallingCrossings (const std::vector<float>& env, double windowSeconds, size_t skip)
{
    // The range is measured only after the skipped windows, so the start-up transient can't shift
    // the middle. Starting hi at 0 relies on an envelope that is never negative.
    float lo = 1e9f, hi = 0.0f;
    for (size_t i = skip; i < env.size(); ++i)
    {
        lo = std::min (lo, env[i]);
        hi = std::max (hi, env[i]);
    }
    const float mid = 0.5f * (lo + hi);
    std::vector<double> t;
    // Starts one past skip because each window is compared with the one before. With >= on one
    // side and < on the other, a window lying exactly on the middle still gives one crossing, not
    // two.
    for (size_t i = skip + 1; i < env.size(); ++i)
        if (env[i - 1] >= mid && env[i] < mid)
            t.push_back ((double) i * windowSeconds);
    return t;
}
} // namespace

TEST (Black65, TremoloRateFollowsSpeed)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { float speed; double hz; double seconds; };
    const Case cases[] = { { 0.0f, 1.0, 2.6 }, { 5.0f, 5.5, 1.2 }, { 10.0f, 10.0, 1.2 } };
    for (const auto& c : cases)
    {
        auto m = black65 (0.0f, c.speed, 10.0f);
        // a quiet 1 kHz carrier keeps every stage in its linear range
        const auto out = processed (*m, sine ((int) (c.seconds * rate), 1000.0, rate, 0.002f));
        const auto env = envelope (out, 96);   // 1 ms windows, one carrier period each
        const auto t = fallingCrossings (env, 0.001, 100);
        // Has to stop the test here: with no crossings front() and back() would be undefined, and
        // with one the time span below would be zero.
        ASSERT_GE (t.size(), 2u) << c.speed;
        // n crossings enclose n - 1 periods: six falls at 5.5 Hz span about 0.909 s, and 5 / 0.909
        // gives 5.5 again.
        const double measured = (double) (t.size() - 1) / (t.back() - t.front());
        EXPECT_NEAR (measured, c.hz, 0.02 * c.hz) << "speed " << c.speed;
    }
}

TEST (Black65, FullIntensityDipsTheGainToFifteenPercent)
{
    juce::ScopedNoDenormals noDenormals;
    auto m = black65 (0.0f, 0.0f, 10.0f);   // 1 Hz
    // 1.5 s less the 200 skipped windows of 1 ms leaves 1.3 s, more than one tremolo cycle, so
    // both the dip and the crest are seen.
    const auto out = processed (*m, sine ((int) (1.5 * rate), 1000.0, rate, 0.002f));
    const auto env = envelope (out, 96);
    float lo = 1e9f, hi = 0.0f;
    for (size_t i = 200; i < env.size(); ++i)
    {
        lo = std::min (lo, env[i]);
        hi = std::max (hi, env[i]);
    }
    // Taking the ratio cancels the amp's own gain, leaving only the depth of the dip.
    EXPECT_NEAR (lo / hi, 0.15f, 0.02f);

    // half intensity dips to 1 - 0.5 x 0.85
    auto half = black65 (0.0f, 0.0f, 5.0f);
    const auto env2 = envelope (processed (*half, sine ((int) (1.5 * rate), 1000.0, rate, 0.002f)), 96);
    lo = 1e9f, hi = 0.0f;
    for (size_t i = 200; i < env2.size(); ++i)
    {
        lo = std::min (lo, env2[i]);
        hi = std::max (hi, env2[i]);
    }
    EXPECT_NEAR (lo / hi, 1.0f - 0.5f * 0.85f, 0.02f);
}

TEST (Black65, ZeroIntensityLeavesTheSignalAloneWhileThePhaseRuns)
{
    juce::ScopedNoDenormals noDenormals;
    auto slow = black65 (3.0f, 0.0f, 0.0f);
    auto fast = black65 (3.0f, 10.0f, 0.0f);
    const auto in = sine (24000, 440.0, rate, 0.3f);
    // Exact equality, with the reverb turned up: at zero intensity the speed must not reach a
    // single sample. By the end of these 0.25 s the slow phase is at 0.25 and the fast one, after
    // 2.5 cycles, at 0.5.
    EXPECT_EQ (processed (*slow, in), processed (*fast, in));

    // The phases ran apart meanwhile, so the same depth now modulates differently.
    slow->setParam (5, 10.0f);
    fast->setParam (5, 10.0f);
    EXPECT_NE (processed (*slow, in), processed (*fast, in));
    // Two runs of 24000 samples are 0.5 s, half a cycle at 1 Hz. The first run counts too, so the
    // phase must advance even while the intensity is zero.
    EXPECT_NEAR (slow->tremPhase, std::fmod (48000.0 / rate * 1.0, 1.0), 1e-3);
}

TEST (Black65, ReverbTailStartsAfterTheShortestSpringAndScalesWithTheKnob)
{
    juce::ScopedNoDenormals noDenormals;
    // A 10 ms burst, then silence.
    auto burst = sine ((int) (0.3 * rate), 700.0, rate, 0.2f);
    std::fill (burst.begin() + (int) (0.01 * rate), burst.end(), 0.0f);

    const auto dry = processed (*black65 (0.0f, 5.0f, 0.0f), burst);
    const auto some = processed (*black65 (3.0f, 5.0f, 0.0f), burst);
    const auto full = processed (*black65 (10.0f, 5.0f, 0.0f), burst);

    // Up to the first echo the wet signal is exactly silent.
    const size_t firstEcho = 2 * (1589 + 1);
    // firstEcho is 3180 samples, about 33 ms, so the range covers the whole burst: the reverb knob
    // must leave the direct sound untouched bit for bit.
    for (size_t i = 0; i < firstEcho; ++i)
        ASSERT_EQ (dry[i], full[i]) << i;

    // Without reverb the amp falls silent soon after the burst; with it the tail rings on.
    const size_t from = (size_t) (0.06 * rate), to = (size_t) (0.25 * rate);
    // The window from 60 to 250 ms opens after both the burst and the first echo. The dry burst is
    // the yardstick for the tail limits.
    const double burstLevel = rms (dry, 0, (size_t) (0.01 * rate));
    EXPECT_LT (acRms (dry, from, to), 1e-3 * burstLevel);
    EXPECT_GT (acRms (some, from, to), 1e-2 * burstLevel);
    EXPECT_GT (acRms (full, from, to), 2.0 * acRms (some, from, to));
}

TEST (Black65, TrebleAndBassPotsMapToTheStackWithTheMiddleFixed)
{
    struct Case { int index; float value; float treble, bass; };
    // Each case turns one knob and expects the other pot at its untouched value. The bass figures
    // fit exp (3.4 x (v / 10 - 1)): about 0.033 at 0 and 1 at 10; the untouched 0.130 is where
    // that law stands at 4.
    const Case cases[] = {
        { 1, 0.0f, 0.001f, (float) std::exp (-0.6 * 3.4) },
        { 1, 10.0f, 1.0f, (float) std::exp (-0.6 * 3.4) },
        { 2, 0.0f, 0.6f, (float) std::exp (-3.4) },
        { 2, 10.0f, 0.6f, 1.0f },
    };
    for (const auto& c : cases)
    {
        amp::Black65Model m;
        m.prepare (rate, 512);
        m.setParam (c.index, c.value);
        m.reset();
        EXPECT_FLOAT_EQ (m.tone.treble.value, c.treble);
        EXPECT_FLOAT_EQ (m.tone.mid.value, 1.0f);
        EXPECT_FLOAT_EQ (m.tone.bass.value, c.bass);
    }
}

TEST (Black65, SagMakeUpAndReverbRateAreSetByPrepare)
{
    amp::Black65Model m;
    m.prepare (192000.0, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 3.96f, 1e-4f);
    EXPECT_EQ (m.spring.reverbDecim, 4);
    EXPECT_EQ (m.spring.reverbLines[2].buffer.size(), 2098u);
    // Preparing the same model again must work the reverb rate out anew: 88200 / 2 is 44100, while
    // a divisor of 4 kept from before would give 22050.
    m.prepare (88200.0, 512);
    EXPECT_EQ (m.spring.reverbDecim, 2);
    EXPECT_EQ (m.spring.reverbRate, 44100.0);
}

TEST (Black65, ResetSilencesTheTankButKeepsTheTremoloPhase)
{
    juce::ScopedNoDenormals noDenormals;
    // Full reverb fills the tank. Speed 7 is about 7.3 Hz, so the 0.2 s below end mid-cycle, where
    // a phase set back to zero would show.
    auto m = black65 (10.0f, 7.0f, 0.0f);
    auto loud = sine (19200, 300.0, rate, 0.5f);
    runBlocks (*m, loud);
    const float phase = m->tremPhase;
    m->reset();
    EXPECT_EQ (m->tremPhase, phase);
    // 100 ms of silence outlasts the 33 ms to the first echo, so anything left in the springs
    // would come out here.
    auto silence = processed (*m, std::vector<float> (9600, 0.0f));
    EXPECT_LT (peak (silence), 1e-4f);
}
