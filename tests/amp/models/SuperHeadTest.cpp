// The two-input heads make the next sub-block's first run of input triodes
// in the last run of a sub-block, and mix it only when that sub-block
// begins; while the presence rests, the pair and the speaker play the whole
// block at once. The samples must be those of the sub-block by sub-block
// order, for both heads, at every instruction level, through knob moves
// that glide the bright cap, the volumes, the stack and the presence, and
// through blocks that come back to the same place in memory.
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/ValveParts.h"
#include "amp/pedals/BlockLevels.h"
#include "CircuitModelTestUtil.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST (SuperHead, TriodesMadeAcrossSubBlocksPlayTheSubBlockSamples)
{
    using K = amp::SuperHeadModel::Knob;
    struct Case
    {
        const char* name;
        std::unique_ptr<amp::SuperHeadModel> (*make)();
    };
    const Case cases[] {
        { "super59", [] () -> std::unique_ptr<amp::SuperHeadModel> { return std::make_unique<amp::Super59Model>(); } },
        { "superbass70", [] () -> std::unique_ptr<amp::SuperHeadModel> { return std::make_unique<amp::SuperBass70Model>(); } },
    };
    std::vector<float> in (12000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.9f * (float) std::sin (0.0123 * (double) i) + 0.3f * (float) std::sin (0.37 * (double) i);

    grivo::test::RestoreBlockLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (const auto& c : cases)
        {
            // One head plays through its own process(), the other through the
            // valve circuits' (called past the override), which makes nothing
            // across sub-blocks.
            auto across = c.make(), bySubBlock = c.make();
            for (auto* m : { across.get(), bySubBlock.get() })
                m->prepare (192000.0, 2048);
            // Every block is played from the start of one buffer, so a block
            // lies where an earlier one's carried run did. Knob moves between
            // blocks: VOLUME II glides the bright cap per sub-block, the
            // input switch glides both volumes, the treble the stack's pot;
            // the presence glides for a while, in which the pair plays
            // sub-block by sub-block.
            const auto parting = circuit_test::firstParting (
                in, { 1024, 700, 64, 1, 333, 2048, 130, 16 }, [&across] (float* x, int n) { across->process (x, n); },
                [&bySubBlock] (float* x, int n) { bySubBlock->amp::ValveModel<7>::process (x, n); },
                [&] (int round)
                {
                    if (round == 3 || round == 9)
                        for (auto* m : { across.get(), bySubBlock.get() })
                        {
                            m->setParam (K::vol2, round == 3 ? 2.0f : 9.0f);
                            m->setParam (K::ch, round == 3 ? 0.0f : 2.0f);
                            m->setParam (K::treble, round == 3 ? 9.0f : 1.0f);
                        }
                    if (round == 6)
                        for (auto* m : { across.get(), bySubBlock.get() })
                            m->setParam (K::presence, 8.0f);
                });
            EXPECT_FALSE (parting) << c.name << (level == amp::BlockLevel::baseline ? ", baseline" : ", AVX2") << ", sample "
                                   << parting->sample << ": " << parting->own << " against " << parting->reference;
        }
    }
}

// The presence at noon is left out of the sections after the pair while it
// holds nothing: the output must be the two sections' one after another,
// at noon, at noon while still ringing from a move, and off noon.
TEST (SuperHead, FlatPresenceLeftOutPlaysBothSections)
{
    struct Case
    {
        const char* name;
        float presence;
        bool ringing;
    };
    const Case cases[] { { "noon", 5.0f, false }, { "noon, still ringing", 5.0f, true }, { "bright", 8.0f, false } };
    for (const auto& c : cases)
    {
        amp::Super59Model m;
        m.prepare (192000.0, 512);
        m.setParam (amp::SuperHeadModel::Knob::presence, c.presence);
        m.reset();
        if (c.ringing)
            m.presenceShelf.s1 = 2.0e-3;
        amp::Biquad presence = m.presenceShelf, resonance = m.resonance;
        std::vector<float> x (300);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.7f * (float) std::sin (0.05 * (double) i);
        auto expected = x;
        for (auto& v : expected)
            v = amp::run (resonance, amp::run (presence, v));
        m.betweenPairAndSpeaker (x.data(), (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], expected[i]) << c.name << ", sample " << i;
    }
}
