#pragma once

// The board's pedal types, from which the slot's members, the type numbers,
// the pedal table and the add-pedal menu's sections are made. A new pedal is
// a line in its family's list, a line at the end of BoardPedals and a face.
#include "amp/pedals/PedalTypes.h"
#include "amp/pedals/bass/BassFamily.h"
#include "amp/pedals/delay/DelayFamily.h"
#include "amp/pedals/drive/DriveFamily.h"
#include "amp/pedals/dynamics/DynamicsFamily.h"
#include "amp/pedals/filter/FilterFamily.h"
#include "amp/pedals/modulation/ModulationFamily.h"
#include "amp/pedals/pitch/PitchFamily.h"

#include <tuple>

namespace amp
{

// Every pedal type in type order: a slot's type number is the position here
// plus one, and sessions and presets store it, so a new pedal goes at the end.
using BoardPedals = PedalTypes<SqueezeComp, RoundFuzz, Green808, SilverBoost, OrangeOne, FetComp, GoldHorse, BigPi,
                               PinkEcho, WhiteSeven, BlackWah, BlueOctave, AquaChorus, PurpleFlange, OrangePhase,
                               SwirlVibe, ChromeFilter, WhiteHush, YellowOne, BlueDrive, Rodent, HeavyTwo, SteelBass,
                               Dark7>;

// The families in the add-pedal menu's order.
using PedalFamilies = std::tuple<DynamicsFamily, DriveFamily, FilterFamily, ModulationFamily, PitchFamily, BassFamily,
                                 DelayFamily>;

// The type number of pedal type P (1 for the first of BoardPedals).
template <typename P>
inline constexpr int pedalType = BoardPedals::positionOf<P>() + 1;

namespace pedallist
{
template <typename... P>
std::tuple<P...> tupleOf (PedalTypes<P...>);

template <typename Q, typename... F>
constexpr int familiesHolding (std::tuple<F...>*)
{
    return (0 + ... + F::Members::template occurrences<Q>);
}

template <typename... P>
constexpr bool eachInOneFamily (PedalTypes<P...>)
{
    return ((BoardPedals::occurrences<P> == 1 && familiesHolding<P> ((PedalFamilies*) nullptr) == 1) && ...);
}

template <typename... F>
constexpr int familyMembers (std::tuple<F...>*)
{
    return (0 + ... + F::Members::count);
}
} // namespace pedallist

// Each pedal once in the board's list and in one family, and no family
// member left out of the board.
static_assert (pedallist::eachInOneFamily (BoardPedals {}));
static_assert (pedallist::familyMembers ((PedalFamilies*) nullptr) == BoardPedals::count);

// One of every pedal type, in type order.
using PedalMembers = decltype (pedallist::tupleOf (BoardPedals {}));

} // namespace amp
