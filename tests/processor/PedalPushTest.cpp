// The pedal push: the slot parameters reach the pedals of both boards, every
// pedal type sounds in the chain, and the FET pedal's meters come back.
#include "processor/GrivoProcessor.h"

#include "amp/pedals/PedalList.h"
#include "amp/pedals/PedalDefs.h"
#include "amp/pedals/PedalKnobs.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using grivo::test::setParam;

juce::String slotId (int slot, const char* suffix) { return "slot" + juce::String (slot + 1) + suffix; }

// A distinct value for every knob of every slot, on the parameters' 0.01 grid.
float knobValue (int type, int knob) { return std::round (100.0f * std::fmod (0.7f + 1.3f * (float) knob + 0.37f * (float) type, 10.0f)) / 100.0f; }

// Renders a plucked 110 Hz note with harmonics, dying away within the
// render, through the whole chain.
std::vector<float> render (GrivoProcessor& p, int blocks)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    int n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const double t = n / 48000.0;
            const float x = (float) (0.4 * std::exp (-10.0 * t)
                                     * (std::sin (2 * M_PI * 110 * t) + 0.4 * std::sin (2 * M_PI * 330 * t)));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}
} // namespace

// Every pedal of a slot holds the slot's knobs, whatever the slot's type, so
// that a pedal chosen later starts from them; the ratio, the on switch and the
// global bright switch reach every slot; both boards stay in step.
TEST (PedalPush, EverySlotParameterReachesEveryPedalOfItsSlotOnBothBoards)
{
    GrivoProcessor p;
    setParam (p, "boost.bright", 1.0f);
    // Two passes give the slots all 24 types between them.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int s = 0; s < 16; ++s)
        {
            const int type = pass == 0 ? s + 1 : 17 + s % 8;
            setParam (p, slotId (s, ".type"), (float) type);
            setParam (p, slotId (s, ".on"), (s + pass) % 3 == 0 ? 0.0f : 1.0f);
            for (int k = 0; k < 8; ++k)
                setParam (p, slotId (s, ".k") + juce::String (k + 1), knobValue (s + 16 * pass, k));
            setParam (p, slotId (s, ".ratio"), (float) ((s + pass) % 5));
        }
        p.pushPedals();

        for (auto* board : { &p.chain.boardL, &p.chain.boardR })
            for (int s = 0; s < 16; ++s)
            {
                auto& slot = board->slots[(size_t) s];
                SCOPED_TRACE ("pass " + std::to_string (pass) + (board == &p.chain.boardL ? " left" : " right") + " slot " + std::to_string (s + 1));
                EXPECT_EQ (slot.type, pass == 0 ? s + 1 : 17 + s % 8);
                EXPECT_EQ (slot.on, (s + pass) % 3 != 0);
                EXPECT_EQ (slot.get<amp::FetComp>().ratio, (s + pass) % 5);
                EXPECT_EQ (slot.get<amp::SilverBoost>().bright, 1);
                for (int type = 1; type <= 24; ++type)
                {
                    const auto& def = pedalDefs()[(size_t) type - 1];
                    const auto fields = pedaltest::knobFields (slot, type);
                    ASSERT_EQ (fields.size(), def.knobs.size()) << def.name;
                    for (size_t k = 0; k < fields.size(); ++k)
                        EXPECT_FLOAT_EQ (*fields[k], p.parameters.getRawParameterValue (slotId (s, ".k") + juce::String (k + 1))->load())
                            << def.name << " " << def.knobs[k].key;
                }
            }
    }
}

// A chunk whose slot settings did not move writes nothing into the pedals;
// whatever moves alone between two chunks (one knob, the ratio, the bright
// switch), also after a new preparation, must still reach every pedal.
TEST (PedalPush, ASettingMovedAloneReachesEveryPedal)
{
    struct Move
    {
        const char* id;
        float value;
        bool prepareFirst;
    };
    const Move moves[] {
        { "slot2.k1", 3.5f, false }, { "slot2.k8", 9.25f, false }, { "slot2.ratio", 3.0f, false },
        { "boost.bright", 1.0f, false }, { "slot2.k4", 0.5f, true }, { "slot2.k4", 0.5f, false },
    };
    GrivoProcessor p;
    setParam (p, "slot2.type", 9.0f);
    p.prepareToPlay (48000.0, 128);
    p.pushPedals();
    for (const auto& m : moves)
    {
        SCOPED_TRACE (std::string (m.id) + (m.prepareFirst ? " after a preparation" : ""));
        setParam (p, m.id, m.value);
        if (m.prepareFirst)
            p.prepareToPlay (44100.0, 64);
        p.pushPedals();
        for (auto* board : { &p.chain.boardL, &p.chain.boardR })
        {
            auto& slot = board->slots[1];
            EXPECT_EQ (slot.get<amp::FetComp>().ratio, (int) p.parameters.getRawParameterValue ("slot2.ratio")->load());
            EXPECT_EQ (slot.get<amp::SilverBoost>().bright, (int) p.parameters.getRawParameterValue ("boost.bright")->load());
            for (int type = 1; type <= 24; ++type)
            {
                const auto fields = pedaltest::knobFields (slot, type);
                for (size_t k = 0; k < fields.size(); ++k)
                    ASSERT_EQ (*fields[k], p.parameters.getRawParameterValue (slotId (1, ".k") + juce::String (k + 1))->load())
                        << pedalDefs()[(size_t) type - 1].name << " knob " << k + 1;
            }
        }
    }
}

TEST (PedalPush, EveryPedalSoundsInTheChain)
{
    GrivoProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto dry = render (p, 36);

    for (int type = 1; type <= 24; ++type)
    {
        SCOPED_TRACE (pedalDefs()[(size_t) type - 1].name);
        setParam (p, "slot1.type", (float) type);
        // Knobs at 8; the noise gate's threshold at 10, so that it closes
        // on the dying note well within the render.
        for (int k = 0; k < 8; ++k)
            setParam (p, "slot1.k" + juce::String (k + 1), type == 18 && k == 0 ? 10.0f : 8.0f);
        p.prepareToPlay (48000.0, 512); // every run starts from the same state
        const auto wet = render (p, 36);

        double difference = 0.0, level = 0.0;
        bool finite = true;
        for (size_t i = 0; i < wet.size(); ++i)
        {
            finite = finite && std::isfinite (wet[i]);
            difference += (wet[i] - dry[i]) * (wet[i] - dry[i]);
            level += dry[i] * dry[i];
        }
        ASSERT_TRUE (finite);
        EXPECT_GT (difference, 1e-4 * level); // the gentlest, the gate on the tail, is at 4e-4
        EXPECT_EQ (p.chain.boardL.slots[0].mix, 1.0f);
    }

    // The comparison means something: an empty slot after a preparation
    // renders the dry run again.
    setParam (p, "slot1.type", 0.0f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (render (p, 36), dry);
}

TEST (PedalPush, FetMetersReachTheProcessorOnlyFromFetSlots)
{
    GrivoProcessor p;
    setParam (p, "slot3.type", 6.0f);
    setParam (p, "slot3.k1", 10.0f); // input: drive it into reduction
    setParam (p, "slot5.type", 1.0f);
    p.prepareToPlay (48000.0, 512);
    render (p, 20);

    EXPECT_GT (p.pedalGainReductionDb[2].load(), 3.0f);
    EXPECT_GT (p.pedalLevelDb[2].load(), -60.0f);
    EXPECT_LT (p.pedalLevelDb[2].load(), 20.0f);
    for (size_t s : { 0u, 4u, 15u })
    {
        EXPECT_EQ (p.pedalGainReductionDb[s].load(), 0.0f) << s;
        EXPECT_EQ (p.pedalLevelDb[s].load(), -120.0f) << s;
    }

    // Switched off, the slot fades out and its meters follow it down.
    setParam (p, "slot3.on", 0.0f);
    render (p, 4);
    EXPECT_EQ (p.pedalGainReductionDb[2].load(), 0.0f);
    EXPECT_EQ (p.pedalLevelDb[2].load(), -120.0f);
}
