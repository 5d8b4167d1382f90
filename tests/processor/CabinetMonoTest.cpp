// Mono playing convolves the cabinet's left channel alone and copies it; the
// right engine stands still meanwhile. These cases check what the listener
// hears around that: the copy is exact, and when the channels part again the
// right channel does not play the engine's stale past.
#include "tests/processor/ProcessorTestSupport.h"

#include <cmath>

using namespace grivo::test;

namespace
{
struct Peaks
{
    float left = 0.0f, right = 0.0f;
    bool equalSides = true;
};

// Plays `blocks` blocks of noise at the two levels (the same noise on both
// sides when the levels match) and returns the output's peaks.
Peaks play (GrivoProcessor& p, juce::Random& random, float leftLevel, float rightLevel, int blocks)
{
    constexpr int blockSize = 128;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    Peaks peaks;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            block.setSample (0, i, leftLevel * noise);
            block.setSample (1, i, rightLevel * noise);
        }
        p.processBlock (block, midi);
        peaks.left = std::max (peaks.left, block.getMagnitude (0, 0, blockSize));
        peaks.right = std::max (peaks.right, block.getMagnitude (1, 0, blockSize));
        for (int i = 0; i < blockSize; ++i)
            peaks.equalSides = peaks.equalSides && block.getSample (0, i) == block.getSample (1, i);
    }
    return peaks;
}
} // namespace

TEST (CabinetMono, RightChannelComesBackWithoutTheEnginesStalePast)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 128);
    juce::Random random (17);

    // Loud long enough for mono playing to begin, so that the right engine
    // stops with this passage in its state; then a long silence.
    const auto loud = play (p, random, 0.5f, 0.5f, 60);
    EXPECT_TRUE (loud.equalSides);
    EXPECT_GT (loud.left, 0.05f);
    EXPECT_TRUE (play (p, random, 0.0f, 0.0f, 400).equalSides);

    // The sides part: a faint left, a silent right. The right may carry the
    // left's sound while it returns, never the loud passage.
    setParam (p, "dualmono", 1.0f);
    const auto parted = play (p, random, 0.001f, 0.0f, 200);
    ASSERT_LT (parted.left, 0.1f * loud.left); // so that the loud passage would show
    EXPECT_LE (parted.right, parted.left + 1.0e-6f);
}
