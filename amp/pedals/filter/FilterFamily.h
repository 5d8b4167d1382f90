#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/filter/BlackWah.h"
#include "amp/pedals/filter/ChromeFilter.h"
#include "amp/pedals/filter/WhiteSeven.h"

namespace amp
{

// The filter pedals: a section of the add-pedal menu, in its order.
struct FilterFamily
{
    static constexpr const char* title = "FILTER / EQ";
    using Members = PedalTypes<BlackWah, ChromeFilter, WhiteSeven>;
};

} // namespace amp
