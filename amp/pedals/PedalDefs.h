#pragma once

#include <vector>

// One knob of a pedal: its key names the pedal setting it feeds, the label is
// the caption under the knob, the default is applied when the pedal is chosen.
struct PedalKnobDef
{
    const char* key;
    const char* label;
    float defaultValue;
};

// One pedal type. A slot's type number is the position in pedalDefs() plus
// one (0 is an empty slot); the knob at position i is the slot parameter
// slotN.k(i + 1).
struct PedalDef
{
    const char* id;
    const char* name;
    std::vector<PedalKnobDef> knobs;
};

// The 24 pedal types in type order; built on first use, never changed.
const std::vector<PedalDef>& pedalDefs();

namespace amp
{
using ::PedalDef;
using ::PedalKnobDef;
using ::pedalDefs;
}
