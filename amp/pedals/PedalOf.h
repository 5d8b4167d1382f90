#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

namespace amp
{

// How a pedal type runs a slot's block: each sample through its process()
// in turn, or through its own runBlock() in runs, at the processor's widest
// instruction set (see BlockLevels.h).
enum class Blocks
{
    eachSample,
    inRuns
};

// What every pedal type of the board has alike: the rate it was prepared at
// and its processBlock(), which calls the type's own process() or runBlock()
// bound at compile time, so that the type's file inlines it into the loop.
// Self is the pedal type; it gives its knob fields, prepare(), reset(),
// update(), process() and, for runs, an inline runBlock().
//
// processBlock() is defined in PedalBlocks.h, which only the pedals' own
// sources include, each instantiating its skeleton: the blocks are then
// built once, with the flags of the pedal sources, which keep every
// instruction set's samples the same to the bit.
template <typename Self, Blocks blocks>
class PedalOf : public Pedal
{
public:
    double sampleRate = 48000.0;

    void processBlock (float* samples, int n) GRIVO_NONBLOCKING final;
};

} // namespace amp
