#include "tests/processor/ProcessorTestSupport.h"

#include "amp/pedals/Pedals.h"

using namespace grivo::test;

TEST (PedalPush, CopiesEveryKnobIntoEveryPedalOfBothBoards)
{
    GrivoProcessor p;
    for (int k = 1; k <= 8; ++k)
        setParam (p, "slot2.k" + juce::String (k), (float) k);
    setParam (p, "slot2.ratio", 4);
    setParam (p, "boost.bright", 1);
    p.pushPedals();

    for (auto* board : { &p.boardL, &p.boardR })
    {
        auto& s = board->slots[1];
        EXPECT_EQ (s.squeezeComp.sens, 2); EXPECT_EQ (s.squeezeComp.output, 1);
        EXPECT_EQ (s.roundFuzz.fuzz, 2); EXPECT_EQ (s.roundFuzz.volume, 1);
        EXPECT_EQ (s.orangeOne.dist, 3); EXPECT_EQ (s.orangeOne.tone, 2); EXPECT_EQ (s.orangeOne.level, 1);
        EXPECT_EQ (s.fetComp.input, 1); EXPECT_EQ (s.fetComp.output, 2); EXPECT_EQ (s.fetComp.attack, 3);
        EXPECT_EQ (s.fetComp.release, 4); EXPECT_EQ (s.fetComp.ratio, 4);
        EXPECT_EQ (s.silverBoost.boost, 1); EXPECT_EQ (s.silverBoost.bright, 1);
        EXPECT_EQ (s.whiteSeven.b100, 1); EXPECT_EQ (s.whiteSeven.b6k4, 7); EXPECT_EQ (s.whiteSeven.level, 8);
        EXPECT_EQ (s.blackWah.pedal, 1); EXPECT_EQ (s.blackWah.autoAmount, 2);
        EXPECT_EQ (s.blueOctave.oct2, 1); EXPECT_EQ (s.blueOctave.direct, 2); EXPECT_EQ (s.blueOctave.oct1, 3);
        EXPECT_EQ (s.chromeFilter.mode, 1); EXPECT_EQ (s.chromeFilter.peak, 2); EXPECT_EQ (s.chromeFilter.gain, 3);
        EXPECT_EQ (s.chromeFilter.range, 4); EXPECT_EQ (s.chromeFilter.drive, 5);
        EXPECT_EQ (s.heavyTwo.level, 1); EXPECT_EQ (s.heavyTwo.low, 2); EXPECT_EQ (s.heavyTwo.high, 3); EXPECT_EQ (s.heavyTwo.dist, 4);
        EXPECT_EQ (s.steelBass.level, 1); EXPECT_EQ (s.steelBass.presence, 6);
        EXPECT_EQ (s.dark7.level, 1); EXPECT_EQ (s.dark7.lomid, 5); EXPECT_EQ (s.dark7.grunt, 8);
        EXPECT_EQ (s.purpleFlange.manual, 1); EXPECT_EQ (s.purpleFlange.res, 4);
        EXPECT_EQ (s.swirlVibe.mode, 4);

        // The global bright switch reaches every slot; other slots keep knobs at 5.
        for (auto& other : board->slots)
            EXPECT_EQ (other.silverBoost.bright, 1);
        EXPECT_EQ (board->slots[0].green808.drive, 5);
    }
}

TEST (PedalPush, TypeChangeStartsACrossFadeOnceInBothBoards)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 128);
    setParam (p, "slot1.type", 6);
    p.pushPedals();
    for (auto* board : { &p.boardL, &p.boardR })
    {
        EXPECT_EQ (board->slots[0].type, 6);
        EXPECT_EQ (board->slots[0].prevType, 0);
        EXPECT_EQ (board->slots[0].xfade, 0.0f);
        board->slots[0].xfade = 0.5f;
    }
    p.pushPedals(); // the same type again changes nothing
    EXPECT_EQ (p.boardL.slots[0].xfade, 0.5f);

    p.ampParam->store (2.0f);
    setParam (p, "slot1.type", 3);
    p.pushPedals();
    EXPECT_EQ (p.boardL.slots[0].type, 3);
    EXPECT_EQ (p.boardL.slots[0].prevType, 6);

    setParam (p, "slot1.type", 0);
    p.pushPedals();
    EXPECT_EQ (p.boardR.slots[0].type, 0);
    EXPECT_EQ (p.boardR.slots[0].prevType, 3);
    EXPECT_EQ (p.boardR.slots[0].xfade, 0.0f);
}
