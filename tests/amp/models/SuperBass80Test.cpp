// Super Bass 80: its own block order (runs made ahead across sub-blocks, the
// resonance a sub-block behind beside the biases, the speaker over the whole
// block) plays the samples of the valve circuits' sub-block order, at every
// knob corner, at every instruction level, through knob moves, odd block
// lengths and the speaker switched off.
#include "amp/models/SuperBass80Model.h"
#include "amp/pedals/BlockLevels.h"
#include "CircuitModelTestUtil.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>


TEST (SuperBass80, BlockOrderPlaysTheSubBlockSamples)
{
    using K = amp::SuperBass80Model::Knob;
    struct Case
    {
        const char* name;
        float slope, bass, middle, frequency, treble, volume, input;
        int cabinet;
    };
    const Case cases[] {
        { "defaults", 5.0f, 5.0f, 6.0f, 5.0f, 5.5f, 6.0f, 0.0f, 4 },
        { "everything up, grid current", 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 0.0f, 4 },
        { "everything down, low input", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 4 },
        { "loud on the line output", 2.0f, 8.0f, 3.0f, 7.0f, 9.0f, 9.0f, 0.0f, 12 },
    };
    grivo::test::RestoreBlockLevel restore;
    for (auto level : { amp::BlockLevel::baseline, amp::BlockLevel::avx2 })
    {
        if (! amp::setBlockLevel (level))
            continue;
        for (const auto& c : cases)
            for (double rate : { 88200.0, 192000.0 })
            {
                // One model plays through its own process(), the other
                // through the valve circuits' sub-blocks (the base class's
                // process, called past the override).
                amp::SuperBass80Model own, bySubBlock;
                for (auto* m : { &own, &bySubBlock })
                {
                    m->prepare (rate, 2048);
                    const float knobs[] { c.slope, c.bass, c.middle, c.frequency, c.treble, c.volume, c.input };
                    for (int k = 0; k < 7; ++k)
                        m->setParam (k, knobs[k]);
                    m->cabinet = c.cabinet;
                    m->reset();
                }
                auto in = circuit_test::sine (12 * 1024, 41.0, rate, 0.9f);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] += 0.35f * (float) std::sin (0.21 * (double) i);
                // Blocks of whole sub-blocks and of none, runs cut short at
                // either end; the volume and the bass move in the middle, so
                // that their glides step through blocks of every length.
                const auto parting = circuit_test::firstParting (
                    in, { 1024, 700, 64, 1, 333, 2048, 16, 17, 0, 95 }, [&own] (float* x, int n) { own.process (x, n); },
                    [&bySubBlock] (float* x, int n) { bySubBlock.amp::ValveModel<7>::process (x, n); },
                    [&] (int round)
                    {
                        if (round == 4)
                            for (auto* m : { &own, &bySubBlock })
                            {
                                m->setParam (K::volume, 10.0f - c.volume);
                                m->setParam (K::bass, 10.0f - c.bass);
                            }
                    });
                EXPECT_FALSE (parting) << c.name << " at " << rate << (level == amp::BlockLevel::baseline ? ", baseline" : ", AVX2")
                                       << ", sample " << parting->sample << ": " << parting->own << " against " << parting->reference;
            }
    }
}
