#include "tests/processor/ProcessorTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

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

// The chunk's output check finds one sample out of bounds wherever it sits,
// on either channel, in chunks of every length the check's lanes split
// differently; a chunk at the bound, or at any finite level of the other
// sign, passes.
TEST (ChunkChain, OutputCheckFindsOneBadSampleAnywhere)
{
    constexpr float bound = SignalChain::maxChunkOutput;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::nextafter (bound, 2.0f * bound), -2.0f * bound };
    for (int n : { 1, 2, 3, 4, 5, 7, 8, 9, 64, 255, 256 })
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = 0.3f * (float) std::sin (0.1 * i);
            right[(size_t) i] = -0.2f * (float) std::cos (0.07 * i);
        }
        EXPECT_TRUE (SignalChain::isFiniteAndInRange (left.data(), right.data(), n)) << n;
        left[(size_t) (n / 2)] = -bound;
        right[(size_t) (n - 1)] = bound;
        EXPECT_TRUE (SignalChain::isFiniteAndInRange (left.data(), right.data(), n)) << n << " at the bound";
        for (float value : bad)
            for (int channel = 0; channel < 2; ++channel)
                for (int at = 0; at < n; ++at)
                {
                    auto& samples = channel == 0 ? left : right;
                    const float kept = samples[(size_t) at];
                    samples[(size_t) at] = value;
                    EXPECT_FALSE (SignalChain::isFiniteAndInRange (left.data(), right.data(), n))
                        << value << " at " << at << " of " << n << " on channel " << channel;
                    samples[(size_t) at] = kept;
                }
    }
}

// Mono after dual mono: the right channel's filters still hold its own past,
// so the sides differ for a while; once the oversampler's right paths have
// come to the left's state it runs the left channel alone both ways again,
// whatever the right channel's buffer held from dual mono, and the sides
// play the mix alike. (Alike, not to the bit: a filter after the amplifier
// whose pole lies near one may hold its sides a last step apart for long.)
TEST (ChunkChain, SidesBecomeAlikeAgainOnceDualMonoEnds)
{
    for (const int amp : { 0, 5, 7 })
    {
        SCOPED_TRACE (amp);
        GrivoProcessor p;
        setParam (p, "dualmono", 1.0f);
        setParam (p, "amp", (float) amp);
        p.prepareToPlay (48000, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        // The largest difference of the sides over a block.
        const auto play = [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            for (int i = 0; i < 256; ++i, phase += 1.0)
            {
                block.setSample (0, i, 0.3f * (float) std::sin (0.02 * phase));
                block.setSample (1, i, 0.2f * (float) std::sin (0.05 * phase + 1.0));
            }
            p.processBlock (block, midi);
            float apart = 0.0f;
            for (int i = 0; i < 256; ++i)
                apart = std::max (apart, std::abs (block.getSample (0, i) - block.getSample (1, i)));
            return apart;
        };
        for (int b = 0; b < 4; ++b)
            EXPECT_GT (play(), 1.0e-3f) << "dual mono plays each side its own";
        setParam (p, "dualmono", 0.0f);
        EXPECT_GT (play(), 1.0e-6f) << "the right channel's filters keep their past for a while";

        // A pass up and one down per chunk, the left alone, once the right
        // paths have come to the left's state: a count of blocks, not a time.
        int blocks = 0;
        for (bool alone = false; ! alone && blocks < 400; ++blocks)
        {
            const auto before = p.chain.oversampling->leftOnlyPasses;
            play();
            alone = p.chain.oversampling->leftOnlyPasses - before == 2;
        }
        EXPECT_LT (blocks, 400) << "the oversampler never ran the left channel alone again";

        // The rest of the right channel's past (the speaker's, the cabinet's)
        // leaves it in a fraction of a second.
        for (int b = 0; b < 40; ++b)
            play();
        const auto before = p.chain.oversampling->leftOnlyPasses;
        float apart = 0.0f;
        for (int b = 0; b < 40; ++b)
            apart = std::max (apart, play());
        EXPECT_EQ (p.chain.oversampling->leftOnlyPasses - before, 2 * 40) << "it goes on running the left channel alone";
        EXPECT_LT (apart, 1.0e-6f) << "mono plays the sides alike once that past has gone";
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
