#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/bass/Dark7.h"
#include "amp/pedals/bass/SteelBass.h"

namespace amp
{

// The bass pedals: a section of the add-pedal menu, in its order.
struct BassFamily
{
    static constexpr const char* title = "BASS";
    using Members = PedalTypes<SteelBass, Dark7>;
};

} // namespace amp
