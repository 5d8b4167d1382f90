#include "tests/processor/ProcessorTestSupport.h"

#include <cmath>

using namespace grivo::test;

TEST (Preparation, DerivesSizesAndRatesFromTheHostSettings)
{
    struct Case { double rate; int block; int quality; int chunk; double osRate; int hold; int window;
                  int ampFade; int cabFade; int decimation; double tunerRate; };
    const Case cases[] = {
        { 48000, 512, 2, 512, 192000, 2400, 480, 5760, 960, 2, 24000 },
        { 48000, 512, 1, 512, 96000, 2400, 480, 2880, 960, 2, 24000 },
        { 44100, 256, 2, 256, 176400, 2205, 441, 5292, 882, 2, 22050 },
        { 96000, 128, 2, 128, 384000, 4800, 960, 11520, 1920, 4, 24000 },
        { 48000, 16, 2, 32, 192000, 2400, 480, 5760, 960, 2, 24000 },
        { 48000, 0, 2, 32, 192000, 2400, 480, 5760, 960, 2, 24000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block) + ", quality " + juce::String (c.quality));
        GrivoProcessor p;
        p.quality = c.quality;
        p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.lastBlockSize, c.block);
        EXPECT_EQ (p.chunkSize, c.chunk);
        EXPECT_EQ (p.oversampledRate, c.osRate);
        EXPECT_EQ (p.gateL.holdSamples, c.hold);
        EXPECT_EQ (p.gateR.holdSamples, c.hold);
        EXPECT_EQ (p.autoGainWindowLength, c.window);
        EXPECT_EQ (p.ampFadeLength, c.ampFade);
        EXPECT_EQ (p.cabFadeLength, c.cabFade);
        EXPECT_EQ (p.tunerDecimation, c.decimation);
        EXPECT_EQ (p.tunerSampleRate.load(), c.tunerRate);
        EXPECT_EQ (p.ampFadeBuffer.getNumSamples(), c.chunk * (1 << c.quality));
        EXPECT_EQ (p.gateL.attackCoef, (float) std::exp (-1.0 / (c.rate * 0.0015)));
        EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (p.oversampling->getLatencyInSamples()));
        EXPECT_EQ ((int) p.dryDelayL.size(), juce::jmax (1, p.getLatencySamples()));
    }
}

TEST (Preparation, QualityChangesTheReportedLatencyOnlyOnPreparation)
{
    GrivoProcessor p;
    p.quality = 1;
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.prepareToPlay (48000, 256);
    const int eco = p.getLatencySamples();
    p.quality = 2;
    EXPECT_EQ (p.getLatencySamples(), eco);
    p.prepareToPlay (p.lastSampleRate, p.lastBlockSize);
    EXPECT_NE (p.getLatencySamples(), eco);
    EXPECT_EQ ((int) p.dryDelayR.size(), juce::jmax (1, p.getLatencySamples()));
}

TEST (Preparation, StartsGainsAtTheirTargetsWithTheAutoGainOffsetWhereItApplies)
{
    struct Case { int mode, pending; float expectedDb; };
    const Case cases[] = { { 2, 0, -18.0f }, { 1, 2, -18.0f }, { 1, 0, -24.0f }, { 0, 2, -24.0f } };
    for (const auto& c : cases)
    {
        GrivoProcessor p;
        setParam (p, "input", -24.0f);
        setParam (p, "output", 0.0f);
        p.autoGainMode = c.mode;
        p.autoGainPendingMode = c.pending;
        p.autoGainOffsetDb = 6.0f;
        p.prepareToPlay (48000, 512);
        EXPECT_FALSE (p.inputGain.isSmoothing());
        EXPECT_NEAR (p.inputGain.getCurrentValue(), std::pow (10.0f, c.expectedDb / 20.0f), 1e-6f) << c.mode << "/" << c.pending;
        EXPECT_NEAR (p.outputGain.getCurrentValue(), 1.0f, 1e-6f);
    }
}

TEST (Preparation, SetsTheLimiterAndItsMakeUpGain)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 512);
    EXPECT_NEAR (p.limiter.curve (0.0f), -2.85f, 1e-5f);
    EXPECT_NEAR (p.limiterMakeupDb, 1.71f, 1e-5f);
    EXPECT_EQ (p.limiter.gainReductionDb, 0.0f);
    EXPECT_EQ (p.limiter.attackCoef, (float) std::exp (-1.0 / (0.002 * 48000.0)));
}

TEST (Preparation, LimitsTheAmpChoiceToTheRegistry)
{
    struct Case { float raw; int expected; };
    for (const auto& c : { Case { 20.0f, 14 }, Case { -3.0f, 0 }, Case { 3.7f, 3 } })
    {
        GrivoProcessor p;
        p.ampParam->store (c.raw);
        p.prepareToPlay (48000, 512);
        EXPECT_EQ (p.currentAmp, c.expected) << c.raw;
        EXPECT_EQ (p.fadingAmp, -1);
    }
}

TEST (Preparation, KeepsTheCabinetEnginesAndSettlesThePedalSlots)
{
    GrivoProcessor p;
    setParam (p, "slot3.type", 5);
    setParam (p, "slot4.type", 2);
    setParam (p, "slot4.on", 0);
    p.prepareToPlay (48000, 512);
    std::array<amp::CabinetConvolver*, 11> engines {};
    for (size_t i = 0; i < 11; ++i)
    {
        engines[i] = p.cabConvolutions[i].get();
        ASSERT_NE (engines[i], nullptr);
        EXPECT_EQ (engines[i]->getResponseLength(), 1024) << i;
        EXPECT_EQ (engines[i]->getPartitionSize(), 512) << i;
    }
    EXPECT_GT (p.userIrGain, 0.0f);

    for (auto* board : { &p.boardL, &p.boardR })
    {
        const auto& on = board->slots[2];
        EXPECT_EQ (on.type, 5);
        EXPECT_EQ (on.prevType, 5);
        EXPECT_EQ (on.xfade, 1.0f);
        EXPECT_EQ (on.mix, 1.0f);
        EXPECT_FLOAT_EQ (on.step, 1.0f / 1920.0f);
        EXPECT_EQ (board->slots[3].mix, 0.0f); // chosen but switched off
        EXPECT_EQ (board->slots[0].mix, 0.0f); // empty
    }

    p.prepareToPlay (96000, 256);
    for (size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ (p.cabConvolutions[i].get(), engines[i]);
        EXPECT_EQ (engines[i]->getResponseLength(), 2048) << i;
        EXPECT_EQ (engines[i]->getPartitionSize(), 256) << i;
    }
}
