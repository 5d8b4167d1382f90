// Rack DI: the blend between the clean and the driven path, the documented
// drive and level laws, and exact silence.
#include "amp/models/RackDiModel.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using namespace circuit_test;

namespace
{
std::vector<float> play (float drive, float blend, float level, const std::vector<float>& in)
{
    amp::RackDiModel m;
    m.prepare (96000.0, 512);
    m.setParam (0, drive);
    m.setParam (2, blend);
    m.setParam (6, level);
    m.reset();
    return processed (m, in);
}
} // namespace

TEST (RackDi, BlendChoosesBetweenCleanAndDrivenPaths)
{
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (9600, 220.0, 96000.0, 0.5f);

    // Clean only: the drive cannot be heard at all.
    EXPECT_EQ (play (0.0f, 0.0f, 5.0f, in), play (10.0f, 0.0f, 5.0f, in));

    // Driven only: the drive changes the sound. Clean only at level 5: the
    // flat EQ passes 2.7 times the input, and the output stage adds 1.48.
    const auto soft = play (0.0f, 10.0f, 5.0f, in), hard = play (10.0f, 10.0f, 5.0f, in);
    EXPECT_GT (rms (soft, 4800), 0.0);
    EXPECT_GT (std::abs (rms (hard, 4800) - rms (soft, 4800)), 0.1 * rms (soft, 4800));
    const auto clean = play (0.0f, 0.0f, 5.0f, in);
    EXPECT_NEAR (rms (clean, 4800) / rms (in, 4800), 2.7 * 1.48, 0.05);
}

TEST (RackDi, LevelFiveIsUnityAndTheLevelScalesTheOutput)
{
    juce::ScopedNoDenormals noDenormals;
    const auto in = sine (4800, 220.0, 96000.0, 0.3f);
    const auto unity = play (4.5f, 5.0f, 5.0f, in);
    const auto loud = play (4.5f, 5.0f, 10.0f, in);
    const auto quiet = play (4.5f, 5.0f, 0.0f, in);
    for (size_t i = 100; i < in.size(); i += 37)
    {
        ASSERT_NEAR (loud[i], 10.0f * unity[i], 1e-5f + 1e-5f * std::abs (loud[i]));
        ASSERT_NEAR (quiet[i], 0.1f * unity[i], 1e-6f + 1e-5f * std::abs (unity[i]));
    }
}

TEST (RackDi, DriveLawAtItsEnds)
{
    struct Case { float drive; float driveDb; float trim; };
    const Case cases[] = { { 0.0f, -4.0f, 1.0f }, { 10.0f, 36.0f, std::pow (10.0f, -0.99f) }, { 5.0f, 9.0f, std::pow (10.0f, -0.55f * 9.0f / 20.0f) } };
    for (const auto& c : cases)
    {
        amp::RackDiModel m;
        m.prepare (96000.0, 512);
        m.setParam (0, c.drive);
        m.reset();
        EXPECT_NEAR (20.0f * std::log10 (m.driveGain.value), c.driveDb, 1e-4f) << c.drive;
        EXPECT_NEAR (m.driveTrim.value, c.trim, 1e-6f) << c.drive;
    }
}

TEST (RackDi, SilenceStaysSilentAtEveryDrive)
{
    juce::ScopedNoDenormals noDenormals;
    for (float drive : { 0.0f, 4.5f, 10.0f })
    {
        const auto out = play (drive, 10.0f, 10.0f, std::vector<float> (9600, 0.0f));
        EXPECT_LT (peak (out), 1.0e-6f) << drive;
    }
}
