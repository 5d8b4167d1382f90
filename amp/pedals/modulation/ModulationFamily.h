#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/modulation/AquaChorus.h"
#include "amp/pedals/modulation/OrangePhase.h"
#include "amp/pedals/modulation/PurpleFlange.h"
#include "amp/pedals/modulation/SwirlVibe.h"

namespace amp
{

// The modulation pedals: a section of the add-pedal menu, in its order.
struct ModulationFamily
{
    static constexpr const char* title = "MODULATION";
    using Members = PedalTypes<AquaChorus, PurpleFlange, OrangePhase, SwirlVibe>;
};

} // namespace amp
