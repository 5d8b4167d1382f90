#pragma once

#include <cstdint>
#include <vector>

// One knob of a pedal: its key names the pedal setting it feeds, the label is
// the caption under the knob, the default is applied when the pedal is chosen.
struct PedalKnobDef
{
    const char* key;
    const char* label;
    float defaultValue;
};

// The face a pedal is drawn with on the board: most pedals have one of their
// own, the rest share one of the kinds at the end.
enum class PedalFace
{
    hammertone,
    roundFuzz,
    green808,
    silverBoost,
    fet76,
    goldHorse,
    bigPi,
    blackWah,
    swirlVibe,
    chromeFilter,
    compact,   // a compact pedal's knob panel over its rubber plate
    equaliser, // the compact body with a row of faders
    box        // a plain box with one or two rows of knobs
};

// A pedal's enclosure: its body and print colours, whether it is a circle,
// and the category the pedal menu and some faces print.
struct PedalLook
{
    std::uint32_t bodyColour;
    std::uint32_t inkColour;
    bool round;
    const char* kind;
};

// One pedal type. A slot's type number is the position in pedalDefs() plus
// one (0 is an empty slot); the knob at position i is the slot parameter
// slotN.k(i + 1). A compact face with three knobs sets centreKnob lower
// between the other two.
struct PedalDef
{
    const char* id;
    const char* name;
    std::vector<PedalKnobDef> knobs;
    PedalLook look;
    PedalFace face;
    int centreKnob;
};

// The 24 pedal types in type order; built on first use, never changed.
const std::vector<PedalDef>& pedalDefs();

// One section of the add-pedal menu: a family of pedals, by type number in
// the menu's order.
struct PedalFamilyDef
{
    const char* title;
    std::vector<int> types;
};

// The families in the menu's order; built on first use, never changed.
const std::vector<PedalFamilyDef>& pedalFamilies();

namespace amp
{
using ::PedalDef;
using ::PedalFace;
using ::PedalFamilyDef;
using ::PedalKnobDef;
using ::PedalLook;
using ::pedalDefs;
using ::pedalFamilies;
}
