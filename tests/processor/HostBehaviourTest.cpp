/*
 * Runs a whole GrivoProcessor through prepareToPlay and processBlock as a host would, and judges
 * it by the samples it returns. The buffer is input and output at once: a test fills it, calls
 * processBlock, then inspects the same buffer. A fresh processor is built for each test or case,
 * so nothing carries over between them. Channel layout and parameters are set before
 * prepareToPlay.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include <cfloat>
#include <cmath>

using namespace grivo::test;

namespace
{
// True at the first sample smaller than FLT_MIN in magnitude but not exactly zero, since zero is
// ordinary silence. A NaN or an infinity also passes unnoticed here; allFinite is what catches
// those.
bool hasDenormals (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (c, i);
            if (x != 0.0f && std::abs (x) < FLT_MIN)
                return true;
        }
    return false;
}

juce::AudioProcessor::BusesLayout layoutOf (int in, int out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
    return layout;
}
} // namespace

// What a host may do: any block size up to what it prepared, changing from
// block to block, any common rate, mono or stereo on either side.
TEST (HostBehaviour, EveryHostSetupGivesFiniteOutputWithoutDenormals)
{
    // No entry in `blocks` is longer than `prepared`, and the zeros among them are calls with an
    // empty buffer.
    struct Case { double rate; int prepared; std::vector<int> blocks; int in, out; float dualMono; };
    const Case cases[] = {
        { 22050, 512, { 512, 1, 0, 17, 511 }, 2, 2, 0 },
        { 44100, 8192, { 8192, 0, 33, 4000 }, 2, 2, 1 },
        { 48000, 32, { 32, 31, 1, 0 }, 1, 2, 1 },
        { 88200, 256, { 256, 100 }, 2, 1, 0 },
        { 96000, 1024, { 7, 1024, 300 }, 1, 1, 0 },
        { 192000, 128, { 128, 64, 128 }, 2, 2, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz " + juce::String (c.in) + "->" + juce::String (c.out));
        GrivoProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layoutOf (c.in, c.out)));
        setParam (p, "dualmono", c.dualMono);
        setParam (p, "slot1.type", 3);
        p.prepareToPlay (c.rate, c.prepared);
        // The phase runs on across blocks, so a change of block size puts no jump into the input.
        double phase = 0.0;
        juce::MidiBuffer midi;
        for (int n : c.blocks)
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i, phase += 0.03)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));
            p.processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer)) << n;
            EXPECT_FALSE (hasDenormals (buffer)) << n;
        }
        // A block of silence after the signal decays without denormals.
        juce::AudioBuffer<float> quiet (2, c.prepared);
        for (int b = 0; b < 20; ++b)
        {
            // Cleared on every pass because processBlock leaves its output here, which would
            // otherwise come back as the next input.
            quiet.clear();
            p.processBlock (quiet, midi);
        }
        EXPECT_FALSE (hasDenormals (quiet));
    }
}

TEST (HostBehaviour, UnpreparedOrOversizedBlocksGiveSilence)
{
    GrivoProcessor p;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.applyGain (0.0f);
    // The input has to be loud, so that the zero magnitude expected below can only come from
    // processBlock.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    p.prepareToPlay (48000, 64);
    // 64 times the prepared size: the whole block must come back silent, not just the part beyond
    // 64 samples.
    juce::AudioBuffer<float> big (2, 4096);
    for (int i = 0; i < 4096; ++i)
        big.setSample (0, i, 0.5f);
    p.processBlock (big, midi);
    EXPECT_EQ (big.getMagnitude (0, 4096), 0.0f);
}

TEST (HostBehaviour, NonFiniteInputLeavesNoLastingTrace)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        GrivoProcessor p;
        setParam (p, "slot1.type", 9); // an echo keeps a long memory
        setParam (p, "mic.blend", 40);
        p.prepareToPlay (48000, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        buffer.setSample (0, 10, bad);
        // Gives negative infinity in the second pass; a negated NaN is still a NaN.
        buffer.setSample (1, 20, -bad);
        p.processBlock (buffer, midi);

        // Give the chain a second of audio to flush; then it must be finite again.
        bool finite = false;
        // Ends at the first finite probe. The probes alone allow 400 * 256 = 102400 samples, about
        // 2.1 seconds at 48 kHz.
        for (int b = 0; b < 400 && ! finite; ++b)
        {
            runBlocks (p, 256, 1);
            juce::AudioBuffer<float> probe (2, 256);
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 2; ++c)
                    probe.setSample (c, i, 0.2f * (float) std::sin (0.05 * i));
            p.processBlock (probe, midi);
            finite = allFinite (probe);
        }
        EXPECT_TRUE (finite) << bad;
    }
}
