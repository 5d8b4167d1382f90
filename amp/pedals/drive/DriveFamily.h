#pragma once

#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/drive/BigPi.h"
#include "amp/pedals/drive/BlueDrive.h"
#include "amp/pedals/drive/GoldHorse.h"
#include "amp/pedals/drive/Green808.h"
#include "amp/pedals/drive/HeavyTwo.h"
#include "amp/pedals/drive/OrangeOne.h"
#include "amp/pedals/drive/Rodent.h"
#include "amp/pedals/drive/RoundFuzz.h"
#include "amp/pedals/drive/SilverBoost.h"
#include "amp/pedals/drive/YellowOne.h"

namespace amp
{

// The drive pedals: a section of the add-pedal menu, in its order.
struct DriveFamily
{
    static constexpr const char* title = "DRIVE";
    using Members = PedalTypes<SilverBoost, Green808, YellowOne, BlueDrive, GoldHorse, OrangeOne, Rodent, HeavyTwo, BigPi, RoundFuzz>;
};

} // namespace amp
