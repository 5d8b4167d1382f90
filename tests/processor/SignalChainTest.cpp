#include "tests/processor/ProcessorTestSupport.h"

#include <cmath>

using namespace grivo::test;

namespace
{
// Renders a few blocks of a fixed test signal with the given settings.
juce::AudioBuffer<float> render (std::initializer_list<std::pair<const char*, float>> settings, int blocks = 6)
{
    GrivoProcessor p;
    for (const auto& [id, value] : settings)
        setParam (p, id, value);
    p.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> out (2, 256 * blocks);
    for (int i = 0; i < out.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            out.setSample (c, i, 0.3f * (float) std::sin (0.02 * i) + 0.1f * (float) std::sin (0.31 * i));
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, b * 256, 256);
        p.processBlock (block, midi);
    }
    return out;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (ChunkChain, SettingsThatSoundTheSameOrDifferent)
{
    const auto reference = render ({});
    EXPECT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.0f);

    // A custom cabinet without an impulse response is the default cabinet.
    EXPECT_TRUE (identical (render ({ { "cab", 11 } }), reference));
    // The meter choice of a compressor slot is display only.
    EXPECT_TRUE (identical (render ({ { "slot1.type", 6 }, { "slot1.meter", 2 } }),
                            render ({ { "slot1.type", 6 } })));
    // A mic moved by a hair or a blend engages the microphones.
    EXPECT_FALSE (identical (render ({ { "micA.position", 0.302f } }), reference));
    EXPECT_FALSE (identical (render ({ { "mic.blend", 50 } }), reference));
    EXPECT_FALSE (identical (render ({ { "cab", 12 } }), reference));
    EXPECT_FALSE (identical (render ({ { "cab", 0 } }), reference));
    EXPECT_FALSE (identical (render ({ { "limiter", 0 } }), reference));
}

TEST (ChunkChain, MonoChainGivesEqualSidesExceptForTheStereoAmp)
{
    for (size_t a = 0; a < amp::ampFactories().size(); ++a)
    {
        const bool stereo = amp::ampFactories()[a]()->isStereo();
        const auto out = render ({ { "amp", (float) a } }, 3);
        bool equal = true;
        for (int i = 0; i < out.getNumSamples(); ++i)
            equal = equal && out.getSample (0, i) == out.getSample (1, i);
        EXPECT_EQ (equal, ! stereo) << a;
    }
}

TEST (ChunkChain, AmpSwitchCrossFadesForThirtyMilliseconds)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 480);
    runBlocks (p, 480, 1);
    setParam (p, "amp", 2);
    runBlocks (p, 480, 1);
    EXPECT_EQ (p.chain.currentAmp, 2);
    EXPECT_EQ (p.chain.fadingAmp, 7);
    EXPECT_EQ (p.chain.ampFadePos, 1920);
    runBlocks (p, 480, 1);
    EXPECT_EQ (p.chain.fadingAmp, 7);
    runBlocks (p, 480, 1); // 1440 host samples = 30 ms
    EXPECT_EQ (p.chain.fadingAmp, -1);
}

TEST (ChunkChain, CabinetChangesCrossFadeOnlyBetweenBuiltInCabinets)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 240);
    runBlocks (p, 240, 1);
    EXPECT_EQ (p.chain.currentCab, 4);
    EXPECT_EQ (p.chain.fadingCab, -1); // first selection starts from silence

    setParam (p, "cab", 5);
    runBlocks (p, 240, 1);
    EXPECT_EQ (p.chain.currentCab, 5);
    EXPECT_EQ (p.chain.fadingCab, 4);
    EXPECT_EQ (p.chain.cabFadeLeft, 960 - 240);
    runBlocks (p, 240, 3);
    EXPECT_EQ (p.chain.fadingCab, -1);

    setParam (p, "cab", 12);
    runBlocks (p, 240, 1);
    EXPECT_EQ (p.chain.currentCab, -1);
    setParam (p, "cab", 0);
    runBlocks (p, 240, 1);
    EXPECT_EQ (p.chain.currentCab, 0);
    EXPECT_EQ (p.chain.fadingCab, -1);
}
