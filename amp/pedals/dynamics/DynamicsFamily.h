#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/dynamics/FetComp.h"
#include "amp/pedals/dynamics/SqueezeComp.h"
#include "amp/pedals/dynamics/WhiteHush.h"

namespace amp
{

// The dynamics pedals: a section of the add-pedal menu, in its order.
struct DynamicsFamily
{
    static constexpr const char* title = "DYNAMICS";
    using Members = PedalTypes<SqueezeComp, FetComp, WhiteHush>;
};

} // namespace amp
