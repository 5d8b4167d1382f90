// Bass 300: while its equaliser rests the preamp runs a stretch of the block
// ahead of the supply's stages; that order plays the samples the sub-block
// by sub-block order plays, at every knob setting, at every instruction
// level, through knob moves (which take the sub-block order) and back.
#include "amp/models/Bass300Model.h"
#include "amp/models/ValveParts.h"
#include "amp/pedals/BlockLevels.h"
#include "CircuitModelTestUtil.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST (Bass300, WholeBlockPreampPlaysTheSubBlockSamples)
{
    struct Case
    {
        const char* name;
        float gain, ultrahi, ultralo, bass, midrange, freq, treble, master;
    };
    const Case cases[] {
        { "defaults", 4.0f, 0.0f, 0.0f, 6.0f, 5.0f, 1.0f, 5.0f, 5.0f },
        { "ultra lo and hi, full gain", 10.0f, 1.0f, 1.0f, 10.0f, 0.0f, 4.0f, 10.0f, 10.0f },
        { "tone at its floor", 0.0f, 0.0f, 1.0f, 0.0f, 10.0f, 0.0f, 0.0f, 7.0f },
    };
    grivo::test::RestoreBlockLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (const auto& c : cases)
        {
            // One model plays through its own process(), the other through
            // the valve circuits' sub-block order (the base class's, called
            // past the override).
            amp::Bass300Model whole, bySubBlock;
            for (auto* m : { &whole, &bySubBlock })
            {
                m->prepare (192000.0, 1024);
                const float knobs[] { c.gain, c.ultrahi, c.ultralo, c.bass, c.midrange, c.freq, c.treble, c.master };
                for (int k = 0; k < 8; ++k)
                    m->setParam (k, knobs[k]);
                m->reset();
            }
            auto in = circuit_test::sine (16 * 1024, 55.0, 192000.0, 0.9f);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] += 0.3f * (float) std::sin (0.37 * (double) i);
            // Blocks that are no multiple of the sub-block; halfway the bass
            // knob moves, so that its glide takes the sub-block order for a
            // while and then rests again.
            const auto parting = circuit_test::firstParting (
                in, { 1024, 700, 64, 1, 333, 2048 }, [&whole] (float* x, int n) { whole.process (x, n); },
                [&bySubBlock] (float* x, int n) { bySubBlock.amp::ValveModel<8>::process (x, n); },
                [&] (int round)
                {
                    if (round == 6)
                        for (auto* m : { &whole, &bySubBlock })
                            m->setParam (3, 10.0f - c.bass);
                });
            EXPECT_FALSE (parting) << c.name << (level == amp::BlockLevel::baseline ? ", baseline" : ", AVX2") << ", sample "
                                   << parting->sample << ": " << parting->own << " against " << parting->reference;
        }
    }
}

// The preamp leaves out the equaliser's sections that are flat and hold
// nothing; it must still play what the first triode and all seven sections
// one after another give: with most of them flat (the defaults), with the
// ultra switches on, with a flat section that still holds a decaying state,
// and with a NaN in the input, which the first triode's curve takes to its
// floor. Zeros may come out with the other sign, which nothing after the
// equaliser tells apart.
TEST (Bass300, PreampLeavingOutFlatSectionsPlaysTheWholeChain)
{
    struct Case
    {
        const char* name;
        float ultrahi, ultralo, treble, midrange;
        bool heldState, nan;
    };
    const Case cases[] {
        { "defaults", 0.0f, 0.0f, 5.0f, 5.0f, false, false },
        { "ultra lo and hi", 1.0f, 1.0f, 5.0f, 5.0f, false, false },
        { "nothing flat", 1.0f, 1.0f, 8.0f, 2.0f, false, false },
        { "flat treble still ringing", 0.0f, 0.0f, 5.0f, 5.0f, true, false },
        { "a NaN", 0.0f, 0.0f, 5.0f, 5.0f, false, true },
    };
    grivo::test::RestoreBlockLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (const auto& c : cases)
        {
            amp::Bass300Model m;
            m.prepare (192000.0, 512);
            m.setParam (amp::Bass300Model::Knob::ultrahi, c.ultrahi);
            m.setParam (amp::Bass300Model::Knob::ultralo, c.ultralo);
            m.setParam (amp::Bass300Model::Knob::treble, c.treble);
            m.setParam (amp::Bass300Model::Knob::midrange, c.midrange);
            m.reset();
            if (c.heldState)
            {
                m.trebleShelf.s1 = 1.0e-3;
                m.trebleShelf.s2 = -4.0e-4;
            }
            amp::BiasShift triode = m.triode1;
            amp::Biquad in = m.inHp;
            amp::Biquad* const sections[] { &m.v1Hp, &m.ultraLoShelf, &m.ultraLoScoop, &m.ultraHiShelf,
                                            &m.bassShelf, &m.trebleShelf, &m.midPeak };
            std::vector<amp::Biquad> chain;
            for (auto* s : sections)
                chain.push_back (*s);

            auto x = circuit_test::sine (512, 70.0, 192000.0, 0.8f);
            if (c.nan)
                x[300] = std::numeric_limits<float>::quiet_NaN();
            auto expected = x;
            for (auto& v : expected)
            {
                v = amp::vintageTriode (triode, amp::run (in, v) * 1.7783f);
                for (auto& s : chain)
                    v = amp::run (s, v);
            }
            for (int start = 0; start < 512; start += 64)
                m.preampStages (x.data() + start, 64);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (x[i] == expected[i] || (std::isnan (x[i]) && std::isnan (expected[i])))
                    << c.name << (level == amp::BlockLevel::baseline ? ", baseline" : ", AVX2") << ", sample " << i << ": "
                    << x[i] << " against " << expected[i];
        }
    }
}
