#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/pitch/BlueOctave.h"

namespace amp
{

// The pitch pedals: a section of the add-pedal menu, in its order.
struct PitchFamily
{
    static constexpr const char* title = "PITCH";
    using Members = PedalTypes<BlueOctave>;
};

} // namespace amp
