#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/delay/PinkEcho.h"

namespace amp
{

// The delay pedals: a section of the add-pedal menu, in its order.
struct DelayFamily
{
    static constexpr const char* title = "DELAY";
    using Members = PedalTypes<PinkEcho>;
};

} // namespace amp
