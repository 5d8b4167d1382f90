/*
 * Drives one pedal slot through type changes 0 to 6, 6 to 3 and 3 to 0, checking after pushPedals
 * that the slot keeps the outgoing type and restarts its fade.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include "amp/pedals/PedalList.h"

using namespace grivo::test;

TEST (PedalPush, TypeChangeStartsACrossFadeOnceInBothBoards)
{
    GrivoProcessor p;
    p.prepareToPlay (48000, 128);
    setParam (p, "slot1.type", 6);
    p.pushPedals();
    for (auto* board : { &p.chain.boardL, &p.chain.boardR })
    {
        EXPECT_EQ (board->slots[0].type, 6);
        EXPECT_EQ (board->slots[0].prevType, 0);
        EXPECT_EQ (board->slots[0].xfade, 0.0f);
        // A marker value: a push that restarted the fade would put it back to 0.
        board->slots[0].xfade = 0.5f;
    }
    p.pushPedals(); // the same type again changes nothing
    EXPECT_EQ (p.chain.boardL.slots[0].xfade, 0.5f);

    p.chain.params.ampParam->store (2.0f);
    setParam (p, "slot1.type", 3);
    p.pushPedals();
    EXPECT_EQ (p.chain.boardL.slots[0].type, 3);
    EXPECT_EQ (p.chain.boardL.slots[0].prevType, 6);

    // Emptying the slot is a type change too, so it fades out from 3.
    setParam (p, "slot1.type", 0);
    p.pushPedals();
    EXPECT_EQ (p.chain.boardR.slots[0].type, 0);
    EXPECT_EQ (p.chain.boardR.slots[0].prevType, 3);
    EXPECT_EQ (p.chain.boardR.slots[0].xfade, 0.0f);
}
