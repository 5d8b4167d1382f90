/*
 * Drives the processor's block callback with synthetic input and checks the meters, the gate
 * reading, the level measurement, the tuner ring and the bypass, mute and channel routing paths.
 * Each test builds its own processors, prepares them at 48 kHz and passes buffers through
 * processBlock, which works in place, so a buffer holds output afterwards and is refilled wherever
 * the next block's input matters. Results are read from the buffer or from the processor's public
 * fields. Many expected counts follow from the chosen block length, so changing a block size or
 * the rate changes them too. The settings file is shared state on disk, which is why the measuring
 * tests delete it when they end.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include <cmath>
#include <cstring>

using namespace grivo::test;

namespace
{
// `value` on the inputs that `channels` names (bit 0 the left, bit 1 the
// right), silence on the other.
void runConstant (GrivoProcessor& p, int blockSize, int blocks, float value, int channels = 3)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // The previous call left its output in the buffer; without the clear it would feed back in
        // on any channel the mask leaves out.
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            if ((channels >> c) & 1)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, blockSize);
        p.processBlock (buffer, midi);
    }
}

// Puts the processor into the measuring state, autoGainMode 1. The tests below see it leave for 2
// on success and for 0 on failure with a pending mode of 0. The restart flag makes the next block
// drop windows counted earlier, so this may also be called in the middle of a measurement.
void startMeasurement (GrivoProcessor& p, int pending)
{
    p.autoGainPendingMode = pending;
    p.autoGainFailed = false;
    p.autoGainProgress = 0.0f;
    p.autoGainRestart = true;
    p.autoGainMode = 1;
}
} // namespace

TEST (BlockProcessing, EmptyBlockOnlyDecaysTheMeters)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 256);
    // The seeded peak lies above the clip threshold on purpose: the flags must stay false, since
    // they come from samples and not from the stored peak. One decay step multiplies by 0.8, so
    // 1.0 becomes 0.8 and 0.5 becomes 0.4.
    p.inputPeak = 1.0f;
    p.outputPeak = 0.5f;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_FLOAT_EQ (p.inputPeak.load(), 0.8f);
    EXPECT_FLOAT_EQ (p.outputPeak.load(), 0.4f);
    EXPECT_FALSE (p.inputClipped.load());
    EXPECT_FALSE (p.outputClipped.load());
}

// Either input clips the meter alone; the peak is of the two inputs' mix.
TEST (BlockProcessing, InputClipLatchesAtTheThresholdAndStays)
{
    struct Case { float level; int channels; bool clipped; float peak; };
    for (const auto& c : { Case { 0.989f, 3, true, 0.989f }, Case { 0.98899f, 3, false, 0.98899f },
                           Case { 0.989f, 1, true, 0.4945f }, Case { 0.989f, 2, true, 0.4945f },
                           Case { 0.98899f, 2, false, 0.494495f } })
    {
        // A new processor for each case, because a latched flag would carry over into the next
        // one.
        GrivoProcessor p;
        p.prepareToPlay (48000, 64);
        runConstant (p, 64, 1, c.level, c.channels);
        EXPECT_EQ (p.inputClipped.load(), c.clipped) << c.level << " on " << c.channels;
        // The silent block separates the two behaviours: the flag holds while the peak falls by
        // one step. For 0.989 on one input the mix peaks at 0.4945 and then reads 0.3956.
        runConstant (p, 64, 1, 0.0f);
        EXPECT_EQ (p.inputClipped.load(), c.clipped);
        EXPECT_FLOAT_EQ (p.inputPeak.load(), c.peak * 0.8f) << c.level << " on " << c.channels;
    }
}

TEST (BlockProcessing, GateMeterReadsMinusOneWhileTheGateIsOff)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 256);
    runBlocks (p, 256, 2);
    EXPECT_EQ (p.gateGain.load(), -1.0f);
    setParam (p, "gate", -40.0f);
    // 40 blocks of 256 samples are about 213 ms at 48 kHz.
    runConstant (p, 256, 40, 0.0f);
    EXPECT_TRUE (p.chain.gateL.enabled);
    EXPECT_GE (p.gateGain.load(), 0.0f);
    EXPECT_LT (p.gateGain.load(), 0.5f); // silence closes it after the hold time
}

TEST (BlockProcessing, DualMonoNeedsTwoInputChannels)
{
    GrivoProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    // The parameter asks for dual mono, but the mono input bus set above must win over it.
    setParam (p, "dualmono", 1.0f);
    p.prepareToPlay (48000, 256);
    runBlocks (p, 256, 2);
    EXPECT_FALSE (p.chain.dualMonoActive);
}

TEST (BlockProcessing, AutoGainFinishesAfterThreeHundredLoudWindows)
{
    GrivoProcessor p;
    p.quality = 1;
    p.prepareToPlay (48000, 480);
    startMeasurement (p, 0);
    // A block of 480 samples is 10 ms and makes one window, so blocks count windows here. Stopping
    // at 299 shows that the measurement does not end one window early.
    runConstant (p, 480, 299, 0.5f);
    EXPECT_EQ (p.autoGainMode.load(), 1);
    EXPECT_NEAR (p.autoGainProgress.load(), 299.0f / 300.0f, 1e-6f);
    runConstant (p, 480, 1, 0.5f);
    EXPECT_EQ (p.autoGainMode.load(), 2);
    EXPECT_EQ (p.autoGainProgress.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), -6.0f); // 0.5 is -6.02 dBFS, -12 - level rounded to 0.1

    // The message thread saves the result: its timer posts the update.
    p.autoGainSavePoller.timerCallback();
    // Runs the posted update at once on this thread, so the file is written before it is read
    // below.
    p.handleUpdateNowIfNeeded();
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1);
    EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("autoGainDb"), -6.0f);
    settingsFile().deleteFile();
}

TEST (BlockProcessing, AutoGainDecidesAtFifteenHundredWindows)
{
    struct Case { int loud; bool succeeds; };
    for (const auto& c : { Case { 100, true }, Case { 99, false } })
    {
        GrivoProcessor p;
        p.quality = 1;
        p.prepareToPlay (48000, 480);
        // A recognisable earlier offset, to show that a failed measurement leaves it untouched.
        p.autoGainOffsetDb = 3.0f;
        startMeasurement (p, 0);
        runConstant (p, 480, c.loud, 0.0630957f); // -24 dBFS
        // Silent windows use up the time limit but stay out of the level. With 100 loud ones the
        // result is -12 + 24 = 12 dB; averaging the power over all 1500 would lower the level by
        // nearly 12 dB more and give about 24.
        runConstant (p, 480, 1499 - c.loud, 0.0f);
        EXPECT_EQ (p.autoGainMode.load(), 1) << c.loud;
        runConstant (p, 480, 1, 0.0f);
        EXPECT_EQ (p.autoGainMode.load(), c.succeeds ? 2 : 0) << c.loud;
        EXPECT_EQ (p.autoGainFailed.load(), ! c.succeeds);
        EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), c.succeeds ? 12.0f : 3.0f);
        EXPECT_EQ (p.autoGainProgress.load(), c.succeeds ? 1.0f : 0.0f);
    }
    settingsFile().deleteFile();
}

TEST (BlockProcessing, AutoGainLimitsTheOffsetAndHonoursARestart)
{
    GrivoProcessor p;
    p.quality = 1;
    p.prepareToPlay (48000, 480);
    startMeasurement (p, 2);
    runConstant (p, 480, 150, 0.5f);
    startMeasurement (p, 2); // counting starts afresh
    // Had the first 150 windows been kept, the measurement would end halfway through this run.
    // 0.0025 is about -52 dBFS, which still counts as loud enough to measure.
    runConstant (p, 480, 299, 0.0025f);
    EXPECT_EQ (p.autoGainMode.load(), 1);
    runConstant (p, 480, 1, 0.0025f);
    EXPECT_EQ (p.autoGainMode.load(), 2);
    EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), 24.0f); // 40 dB wanted
    settingsFile().deleteFile();
}

// While the tuner page is closed nothing is written to the ring, and the
// audio is the same to the bit; an opened page counts only what was written
// since it opened.
TEST (BlockProcessing, TheTunerRingIsFedOnlyWhileThePageListens)
{
    GrivoProcessor closed, open;
    for (auto* p : { &closed, &open })
        p->prepareToPlay (48000, 64);
    open.tunerListening.store (true);
    juce::AudioBuffer<float> a (2, 64), b (2, 64);
    juce::MidiBuffer midi;
    int t = 0;
    // `t` lives outside the lambda, so the sine runs on across calls. A failed ASSERT leaves only
    // the lambda, not the test.
    auto play = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block, t += 64)
        {
            for (int i = 0; i < 64; ++i)
                for (auto* buffer : { &a, &b })
                    for (int ch = 0; ch < 2; ++ch)
                        buffer->setSample (ch, i, 0.4f * std::sin (0.02f * (float) (t + i)));
            closed.processBlock (a, midi);
            open.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 64 * sizeof (float)), 0) << block;
        }
    };
    play (20);
    EXPECT_EQ (closed.tunerWritePos.load(), 0);
    EXPECT_EQ (closed.tunerFilled.load(), 0);
    // Two samples make one ring entry, so a block of 64 adds 32.
    EXPECT_EQ (open.tunerFilled.load(), 20 * 32);

    // Closed and opened again: the count starts afresh where the ring stands.
    open.tunerListening.store (false);
    play (3);
    EXPECT_EQ (open.tunerWritePos.load(), 20 * 32);
    open.tunerListening.store (true);
    play (2);
    EXPECT_EQ (open.tunerWritePos.load(), 22 * 32);
    EXPECT_EQ (open.tunerFilled.load(), 2 * 32);
}

TEST (BlockProcessing, TunerRingHoldsTheInputAveragedToAbout24kHz)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 64);
    p.tunerListening.store (true);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, (float) i * 0.01f);
        buffer.setSample (1, i, (float) i * 0.01f);
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.tunerWritePos.load(), 32);
    // Entry k is the mean of samples 2k and 2k + 1: for k = 3, samples 0.06 and 0.07 give 0.065.
    for (int k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ (p.tunerRing[(size_t) k].load(), ((float) (2 * k) + 0.5f) * 0.01f) << k;

    for (int b = 0; b < 256; ++b)
        p.processBlock (buffer, midi);
    // 257 blocks write 8224 entries, so the position has wrapped past 8192 to 32. Only the
    // position is checked, so it does not matter that the buffer now holds earlier output.
    EXPECT_EQ (p.tunerWritePos.load(), (32 * 257) % 8192);
}

// The dry path's delay line wraps within a block, at a place that moves from
// block to block, for each channel of its own in dual mono.
TEST (BlockProcessing, BypassReturnsTheInputDelayedByTheLatency)
{
    for (bool dual : { false, true })
    {
        GrivoProcessor p;
        // Set before preparing, because the comparison below is exact from the first sample on.
        setParam (p, "bypass", 1.0f);
        setParam (p, "dualmono", dual ? 1.0f : 0.0f);
        p.prepareToPlay (48000, 256);
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> in (2, 256 * 6);
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            in.setSample (0, i, 0.5f * (float) std::sin (0.01 * i));
            in.setSample (1, i, 0.4f * (float) std::cos (0.023 * i));
        }
        // `out` is processed in place, block by block, while `in` stays untouched as the
        // reference.
        juce::AudioBuffer<float> out (in);
        juce::MidiBuffer midi;
        for (int start = 0, b = 0; start < out.getNumSamples(); ++b)
        {
            // Lengths run from 64 to the prepared maximum of 256, starting 64, 161, 65, 162; the
            // last block takes what is left.
            const int n = std::min (64 + (b * 97) % 193, out.getNumSamples() - start);
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
            p.processBlock (block, midi);
            start += n;
        }
        // Mono plays the inputs' mix on both sides.
        const auto dry = [&] (int c, int i)
        {
            // Before the first delayed sample arrives, the delay line gives silence.
            if (i < 0)
                return 0.0f;
            if (dual)
                return in.getSample (c, i);
            float sum = 0.0f;
            sum += in.getSample (0, i);
            sum += in.getSample (1, i);
            return sum / 2.0f;
        };
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            ASSERT_EQ (out.getSample (0, i), dry (0, i - latency)) << i << (dual ? " dual" : " mono");
            ASSERT_EQ (out.getSample (1, i), dry (1, i - latency)) << i << (dual ? " dual" : " mono");
        }
    }
}

TEST (BlockProcessing, MuteSilencesTheHostButNotTheMeter)
{
    GrivoProcessor p;
    setParam (p, "output", 0.0f);
    p.prepareToPlay (48000, 256);
    p.muted = true;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (i + 256 * b)));
        p.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    }
    // Above zero although the buffer is silent, so the peak has to be taken ahead of the mute.
    EXPECT_GT (p.outputPeak.load(), 0.0f);
}

TEST (BlockProcessing, OneOutputChannelGetsTheMeanOfBothSides)
{
    // Returns through a reference because ASSERT needs a function returning void. The buffer keeps
    // two channels even for a mono output, since the input is stereo.
    const auto render = [] (bool monoOut, juce::AudioBuffer<float>& result)
    {
        GrivoProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (monoOut ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p.setBusesLayout (layout));
        setParam (p, "dualmono", 1.0f);
        p.prepareToPlay (48000, 512);
        result.setSize (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            result.setSample (0, i, 0.4f * (float) std::sin (0.03 * i));
            // A silent right input in dual mono makes the sides differ; with equal sides, copying
            // just one of them would pass as the mean.
            result.setSample (1, i, 0.0f);
        }
        juce::MidiBuffer midi;
        p.processBlock (result, midi);
    };
    juce::AudioBuffer<float> stereo, mono;
    render (false, stereo);
    render (true, mono);
    // Guards against comparing two silent buffers, which would always match.
    EXPECT_GT (stereo.getMagnitude (0, 0, 512), 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (mono.getSample (0, i), (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f) << i;
}
