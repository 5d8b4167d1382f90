#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"
#include "amp/pedals/PedalDefs.h"

#include <cstdint>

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

// What a pedal type says of itself, once: the id stored with its knobs, the
// name the board shows, its enclosure and face. Beside it the type gives its
// knob rows, `knobRows`, in the order of the slot's knobs.
struct PedalAbout
{
    const char* id;
    const char* name;
    PedalLook look;
    PedalFace face;
    int centreKnob = 1; // see PedalDef
};

// One knob row of pedal type P: the knob as the slot shows it, and the field
// of P that the slot's knob value goes to.
template <typename P>
struct PedalKnob
{
    const char* key;
    const char* label;
    float defaultValue;
    float P::* field;
};

// The slot's settings as the processor hands them to each of its pedals:
// the eight knob values, the compressor's ratio and the boost's bright switch.
struct PedalSettings
{
    const float* knobs;
    std::int32_t ratio;
    std::int32_t bright;
};

// What every pedal type of the board has alike: the rate it was prepared at
// and its processBlock(), which calls the type's own process() or runBlock()
// bound at compile time, so that the type's file inlines it into the loop.
// Self is the pedal type; it gives what it says of itself (a PedalAbout
// `about` and its `knobRows`), its knob fields, prepare(), reset(),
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

    // The slot's knob values into the fields the type's rows name, then the
    // switches the type takes (its own takeSwitches()).
    void takeSettings (const PedalSettings& settings) noexcept
    {
        auto& self = static_cast<Self&> (*this);
        const float* knob = settings.knobs;
        for (const auto& row : Self::knobRows)
            self.*row.field = *knob++;
        self.takeSwitches (settings);
    }

    // Most pedals have no switch of the slot's.
    void takeSwitches (const PedalSettings&) noexcept {}
};

} // namespace amp
