#pragma once

// The blocks of a pedal type's skeleton (see PedalOf.h), for the pedals'
// own sources only.
#include "amp/pedals/BlockLevels.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

template <typename Self, Blocks blocks>
void PedalOf<Self, blocks>::processBlock (float* samples, int n)
{
    auto& self = static_cast<Self&> (*this);
    if constexpr (blocks == Blocks::inRuns)
        runBlockAtLevel (self, samples, n);
    else
        processEach (self, samples, n);
}

} // namespace amp
