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
// name the board shows, its enclosure and face. Beside it the circuit gives
// its knob rows, `knobRows`, in the order of the slot's knobs.
struct PedalAbout
{
    const char* id;
    const char* name;
    PedalLook look;
    PedalFace face;
    int centreKnob = 1; // see PedalDef
};

// One knob row of a pedal's circuit C: the knob as the slot shows it, and the
// field of C that the slot's knob value goes to.
template <typename C>
struct PedalKnob
{
    const char* key;
    const char* label;
    float defaultValue;
    float C::* field;
};

// The slot's settings as the processor hands them to each of its pedals:
// the eight knob values, the compressor's ratio and the boost's bright switch.
struct PedalSettings
{
    const float* knobs;
    std::int32_t ratio;
    std::int32_t bright;
};

// What every pedal's circuit has: the rate it was prepared at, and no
// switch of the slot's unless the circuit takes one (its own takeSwitches()).
struct PedalCircuit
{
    double sampleRate = 48000.0;

    void takeSwitches (const PedalSettings&) noexcept {}
};

// A pedal of the board: its circuit, which holds what is the pedal's own
// (its knob fields and parts, what it says of itself, a PedalAbout `about`
// and its `knobRows`, and the helpers of its stages), with the life cycle
// every pedal has. The life cycle is declared here once: each pedal's own
// source defines its stages as specialisations of these members
// (`template <> void BigPi::update()`), which reach the circuit's fields as
// their own; a stage calls only stages defined above it in that source. A
// circuit that several pedals share brings its stages itself, and the
// pedal runs those (PedalBlocks.h).
//
// The class is final, so that the stages' calls of each other and the
// block's of process() or runBlock() bind at compile time and inline.
// processBlock() and the stages are defined in the pedals' own sources,
// each instantiating its pedal (PedalBlocks.h): the blocks are then built
// once, with the flags of the pedal sources, which keep every instruction
// set's samples the same to the bit.
template <typename Circuit, Blocks blocks>
class PedalOf final : public Pedal, public Circuit
{
public:
    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;

    // The block of a pedal that runs in runs (Blocks::inRuns), at every
    // instruction set's level (see BlockLevels.h).
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

    // The slot's knob values into the fields the circuit's rows name, then
    // the switches the circuit takes.
    void takeSettings (const PedalSettings& settings) noexcept
    {
        const float* knob = settings.knobs;
        for (const auto& row : Circuit::knobRows)
            this->*row.field = *knob++;
        this->takeSwitches (settings);
    }
};

} // namespace amp
