#include "tests/processor/ProcessorTestSupport.h"
#include "amp/pedals/filter/BlackWah.h"
#include "amp/pedals/modulation/AquaChorus.h"
#include "amp/pedals/modulation/OrangePhase.h"
#include "amp/pedals/modulation/PurpleFlange.h"
#include "amp/pedals/modulation/SwirlVibe.h"
#include "support/nam/ArchitectureDocuments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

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
        EXPECT_EQ (p.chain.chunkSize, c.chunk);
        EXPECT_EQ (p.chain.oversampledRate, c.osRate);
        EXPECT_EQ (p.chain.gateL.holdSamples, c.hold);
        EXPECT_EQ (p.chain.gateR.holdSamples, c.hold);
        EXPECT_EQ (p.autoGainWindowLength, c.window);
        EXPECT_EQ (p.chain.ampFadeLength, c.ampFade);
        EXPECT_EQ (p.chain.cabFadeLength, c.cabFade);
        EXPECT_EQ (p.tunerDecimation, c.decimation);
        EXPECT_EQ (p.tunerSampleRate.load(), c.tunerRate);
        EXPECT_EQ (p.chain.ampFadeBuffer.getNumSamples(), c.chunk * (1 << c.quality));
        EXPECT_EQ (p.chain.gateL.attackCoef, (float) std::exp (-1.0 / (c.rate * 0.0015)));
        EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (p.chain.oversampling->getLatencyInSamples()));
        EXPECT_EQ ((int) p.chain.dryDelayL.size(), juce::jmax (1, p.getLatencySamples()));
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
    EXPECT_EQ ((int) p.chain.dryDelayR.size(), juce::jmax (1, p.getLatencySamples()));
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
        EXPECT_FALSE (p.chain.inputGain.isSmoothing());
        EXPECT_NEAR (p.chain.inputGain.getCurrentValue(), std::pow (10.0f, c.expectedDb / 20.0f), 1e-6f) << c.mode << "/" << c.pending;
        EXPECT_NEAR (p.chain.outputGain.getCurrentValue(), 1.0f, 1e-6f);
    }
}

TEST (Preparation, SetsTheLimiterAndItsMakeUpGain)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 512);
    EXPECT_NEAR (p.chain.limiter.curve (0.0f), -2.85f, 1e-5f);
    EXPECT_NEAR (p.chain.limiterMakeupDb, 1.71f, 1e-5f);
    EXPECT_EQ (p.chain.limiter.gainReductionDb, 0.0f);
    EXPECT_EQ (p.chain.limiter.attackCoef, (float) std::exp (-1.0 / (0.002 * 48000.0)));
}

TEST (Preparation, LimitsTheAmpChoiceToTheRegistry)
{
    struct Case { float raw; int expected; };
    for (const auto& c : { Case { 20.0f, 14 }, Case { -3.0f, 0 }, Case { 3.7f, 3 } })
    {
        GrivoProcessor p;
        p.chain.params.ampParam->store (c.raw);
        p.prepareToPlay (48000, 512);
        EXPECT_EQ (p.chain.currentAmp, c.expected) << c.raw;
        EXPECT_EQ (p.chain.fadingAmp, -1);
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
        engines[i] = p.chain.cabConvolutions[i].get();
        ASSERT_NE (engines[i], nullptr);
        EXPECT_EQ (engines[i]->getResponseLength(), 1024) << i;
        EXPECT_EQ (engines[i]->getPartitionSize(), 512) << i;
    }
    EXPECT_GT (p.chain.userIrGain, 0.0f);

    for (auto* board : { &p.chain.boardL, &p.chain.boardR })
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
        EXPECT_EQ (p.chain.cabConvolutions[i].get(), engines[i]);
        EXPECT_EQ (engines[i]->getResponseLength(), 2048) << i;
        EXPECT_EQ (engines[i]->getPartitionSize(), 256) << i;
    }
}

namespace
{
// Blocks of a fixed two-tone input, the same for every processor, and the
// output of all of them in one buffer.
juce::AudioBuffer<float> render (GrivoProcessor& p, int blockSize, int blocks, int firstBlock = 0)
{
    juce::AudioBuffer<float> out (2, blockSize * blocks), buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) ((firstBlock + b) * blockSize + i);
            buffer.setSample (0, i, 0.4f * (float) std::sin (0.031 * t) + 0.1f * (float) std::sin (0.29 * t));
            buffer.setSample (1, i, 0.4f * (float) std::sin (0.033 * t));
        }
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
    }
    return out;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// A preparation keeps what the rate leaves unchanged (the built-in
// responses). What plays after it must be what plays after a first
// preparation: the pedal on the board, one played before it and picked
// again, and one never played.
TEST (Preparation, AnotherPreparationPlaysAsAFirstOne)
{
    struct Step { double rate; int block; int quality; };
    struct Case { const char* what; Step first, second; };
    const Case cases[] = {
        { "same rate and block", { 48000, 256, 2 }, { 48000, 256, 2 } },
        { "same rate, new block", { 48000, 512, 2 }, { 48000, 128, 2 } },
        { "new rate", { 44100, 256, 2 }, { 48000, 256, 2 } },
        { "new quality", { 48000, 256, 2 }, { 48000, 256, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int block = c.second.block;
        GrivoProcessor again;
        setParam (again, "dualmono", 1.0f);
        setParam (again, "slot1.type", 9);
        again.quality = c.first.quality;
        again.prepareToPlay (c.first.rate, c.first.block);
        render (again, c.first.block, 20);
        setParam (again, "slot1.type", 3);
        setParam (again, "slot1.k1", 8.0f);
        render (again, c.first.block, 10);
        again.quality = c.second.quality;
        again.prepareToPlay (c.second.rate, c.second.block);

        GrivoProcessor first;
        setParam (first, "dualmono", 1.0f);
        setParam (first, "slot1.type", 3);
        setParam (first, "slot1.k1", 8.0f);
        first.quality = c.second.quality;
        first.prepareToPlay (c.second.rate, c.second.block);

        std::array<juce::AudioBuffer<float>, 2> outputs;
        int index = 0;
        for (auto* p : { &again, &first })
        {
            auto& out = outputs[(size_t) index++];
            out = render (*p, block, 12);
            setParam (*p, "slot1.type", 9);
            setParam (*p, "slot2.type", 14);
            const auto picked = render (*p, block, 30, 12);
            out.setSize (2, 42 * block, true);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, 12 * block, picked, ch, 0, 30 * block);
        }
        EXPECT_GT (outputs[1].getMagnitude (0, 0, 42 * block), 0.01f);
        EXPECT_TRUE (sameBits (outputs[0], outputs[1]));
    }
}

namespace
{
// The chain set up so that every stage holds something after playing: all
// sixteen slots of both boards take a pedal, the capture or a valve
// amplifier with a spring reverb plays, the gate closes on the quiet
// passages, the input and output drive the limiter into reduction, and a
// cabinet with both microphones rings on.
struct Rig
{
    const char* what;
    bool capture;
    int firstType; // slot n takes type (firstType + n - 2) % 24 + 1
};

const Rig rigs[] = {
    { "capture, pedals 1 to 16", true, 1 },
    { "valve amplifier, pedals 17 to 24 and 1 to 8", false, 17 },
};

void setUp (GrivoProcessor& p, const Rig& rig)
{
    if (rig.capture)
    {
        // A capture without a history of its own: the network's receptive
        // field runs on through a preparation, as a loaded model's does;
        // every stage around it is cleared.
        ASSERT_EQ (p.loadNamFromText (juce::String (namtest::linearDocument ({ 1, true, 1, 1, "" }, 5).dump()),
                                      juce::File ("/capture.nam"), false), "");
        for (size_t a = 0; a < p.chain.ampSlots.size(); ++a)
            if (p.chain.ampSlots[a].isNam)
                setParam (p, "amp", (float) a);
    }
    else
    {
        setParam (p, "amp", 0.0f); // Black 65
    }
    for (int n = 1; n <= 16; ++n)
    {
        const auto slot = "slot" + juce::String (n);
        setParam (p, slot + ".type", (float) ((rig.firstType + n - 2) % 24 + 1));
        setParam (p, slot + ".k1", 7.0f);
    }
    setParam (p, "gate", -40.0f);
    setParam (p, "input", 12.0f);
    setParam (p, "output", 6.0f);
    setParam (p, "cab", 1.0f);
    setParam (p, "mic.blend", 50.0f);
}

// Loud and quiet passages of six blocks each, the same on both sides when
// `same`.
juce::AudioBuffer<float> play (GrivoProcessor& p, int blockSize, int blocks, bool same, int firstBlock = 0)
{
    juce::AudioBuffer<float> out (2, blockSize * blocks), buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        const float level = ((firstBlock + b) / 6) % 2 == 0 ? 0.9f : 0.0005f;
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) ((firstBlock + b) * blockSize + i);
            const float left = level * (0.8f * (float) std::sin (0.031 * t) + 0.2f * (float) std::sin (0.29 * t));
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, same ? left : level * (float) std::sin (0.047 * t));
        }
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
    }
    return out;
}

void expectAwayFromRest (const GrivoProcessor& p)
{
    EXPECT_LT (p.chain.limiter.gainReductionDb, -0.5f) << "the limiter is not reducing";
    EXPECT_TRUE (p.chain.gateL.enabled && p.chain.gateR.enabled);
}

// The modulation pedals' oscillators run on from construction through
// resets and preparations, as a pedal's own oscillator would: the fresh
// processor takes the reused one's phases, so that all else is compared.
void carryOscillators (GrivoProcessor& from, GrivoProcessor& to)
{
    for (auto [source, target] : { std::pair { &from.chain.boardL, &to.chain.boardL }, std::pair { &from.chain.boardR, &to.chain.boardR } })
        for (size_t s = 0; s < source->slots.size(); ++s)
            for (int type = 1; type <= amp::PedalSlot::numTypes; ++type)
            {
                auto* a = source->slots[s].pedalFor (type);
                auto* b = target->slots[s].pedalFor (type);
                if (auto* chorus = dynamic_cast<amp::AquaChorus*> (a))
                    dynamic_cast<amp::AquaChorus&> (*b).phase = chorus->phase;
                if (auto* flanger = dynamic_cast<amp::PurpleFlange*> (a))
                    dynamic_cast<amp::PurpleFlange&> (*b).phase = flanger->phase;
                if (auto* phaser = dynamic_cast<amp::OrangePhase*> (a))
                    dynamic_cast<amp::OrangePhase&> (*b).phase = phaser->phase;
                if (auto* vibe = dynamic_cast<amp::SwirlVibe*> (a))
                {
                    dynamic_cast<amp::SwirlVibe&> (*b).phase = vibe->phase;
                    dynamic_cast<amp::SwirlVibe&> (*b).lfo = vibe->lfo;
                }
            }
}
// A reset leaves two pedals' filter coefficients where they were, which a
// preparation computes afresh: the wah takes those of its position on its
// eighth sample, the vibe keeps its all-pass coefficients until its next
// eighth sample. Until then each plays those of where it last stood.
void carryCoefficientsAResetKeeps (GrivoProcessor& from, GrivoProcessor& to)
{
    for (size_t s = 0; s < from.chain.boardR.slots.size(); ++s)
    {
        auto& a = dynamic_cast<amp::BlackWah&> (*from.chain.boardR.slots[s].pedalFor (11));
        auto& b = dynamic_cast<amp::BlackWah&> (*to.chain.boardR.slots[s].pedalFor (11));
        b.a1 = a.a1;
        b.a2 = a.a2;
        b.a3 = a.a3;
        b.bandPassGain = a.bandPassGain;
        b.designedPosition = a.designedPosition;
        auto& c = dynamic_cast<amp::SwirlVibe&> (*from.chain.boardR.slots[s].pedalFor (16));
        auto& d = dynamic_cast<amp::SwirlVibe&> (*to.chain.boardR.slots[s].pedalFor (16));
        std::copy (std::begin (c.coefficients), std::end (c.coefficients), std::begin (d.coefficients));
    }
}
} // namespace

// Every stage is pushed away from rest first; after another preparation it
// plays as a fresh processor's.
TEST (Preparation, EveryStagePlaysAfterAPreparationAsInAFreshProcessor)
{
    constexpr int block = 256;
    for (const auto& rig : rigs)
    {
        SCOPED_TRACE (rig.what);
        GrivoProcessor again;
        setUp (again, rig);
        setParam (again, "dualmono", 1.0f);
        again.prepareToPlay (48000, block);
        // Ends loud: the limiter holds its reduction, the tails ring.
        play (again, block, 41, false);
        expectAwayFromRest (again);
        again.prepareToPlay (48000, block);

        GrivoProcessor first;
        setUp (first, rig);
        setParam (first, "dualmono", 1.0f);
        first.prepareToPlay (48000, block);
        carryOscillators (again, first);

        const auto reused = play (again, block, 30, false);
        const auto fresh = play (first, block, 30, false);
        EXPECT_GT (fresh.getMagnitude (1, 0, fresh.getNumSamples()), 0.01f);
        EXPECT_TRUE (sameBits (reused, fresh));
    }
}

// The right side of a processor that played dual mono, every stage of it
// pushed away from rest, starts afresh when dual mono is switched on again:
// both sides then play as those of a processor that never ran it. Both
// sides carry one signal while the first one plays dual mono, so that the
// stages they share (the limiter) hear the same in both.
TEST (Preparation, DualMonoSwitchedOnAgainStartsEveryRightStageAfresh)
{
    constexpr int block = 256;
    for (const auto& rig : rigs)
    {
        SCOPED_TRACE (rig.what);
        GrivoProcessor reused, fresh;
        for (auto* p : { &reused, &fresh })
        {
            setUp (*p, rig);
            setParam (*p, "dualmono", p == &reused ? 1.0f : 0.0f);
            p->prepareToPlay (48000, block);
            play (*p, block, 41, true);
            expectAwayFromRest (*p);
            setParam (*p, "dualmono", 0.0f);
            play (*p, block, 1, true, 41);
            setParam (*p, "dualmono", 1.0f);
        }
        carryOscillators (reused, fresh);
        carryCoefficientsAResetKeeps (reused, fresh);
        const auto after = play (reused, block, 30, false, 42);
        const auto wanted = play (fresh, block, 30, false, 42);
        EXPECT_TRUE (reused.chain.dualMonoActive && fresh.chain.dualMonoActive);
        EXPECT_GT (wanted.getMagnitude (1, 0, wanted.getNumSamples()), 0.01f);
        EXPECT_TRUE (sameBits (after, wanted));
    }
}

// Rates the chain cannot run at hung, aborted or crashed in the oversampler,
// the delay lines and the cabinet synthesis. They are refused: the output is
// silence, and a later preparation in range plays again. The ends of the
// range play.
TEST (Preparation, RefusesARateOutsideTheSupportedRangeAndPlaysAgainAfterAValidOne)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double rate; bool plays; };
    const Case cases[] = {
        { 0.0, false }, { std::nan (""), false }, { -48000.0, false }, { -0.0, false }, { inf, false }, { -inf, false },
        { 1.0e12, false }, { 7999.0, false }, { std::nextafter (8000.0, 0.0), false }, { 384001.0, false },
        { std::nextafter (384000.0, inf), false }, { 8000.0, true }, { 384000.0, true }, { 48000.0, true },
    };
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto play = [&] (GrivoProcessor& p)
    {
        float peak = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * (b * 256 + i)));
            p.processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer));
            peak = juce::jmax (peak, buffer.getMagnitude (0, 256));
        }
        return peak;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        GrivoProcessor p;
        for (bool preparedBefore : { false, true })
        {
            if (preparedBefore)
            {
                p.prepareToPlay (48000.0, 256);
                ASSERT_GT (play (p), 0.01f);
            }
            p.prepareToPlay (c.rate, 256);
            if (! c.plays)
            {
                EXPECT_EQ (p.lastBlockSize, 0); // the editor's quality change prepares nothing
                EXPECT_EQ (play (p), 0.0f);
            }
            else
                EXPECT_GT (play (p), 0.01f);
        }
        p.prepareToPlay (44100.0, 256);
        EXPECT_GT (play (p), 0.01f);
    }
}
