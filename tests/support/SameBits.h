#pragma once

// Samples compared to the bit, for a form that must give the same values as
// the form it stands for (a NaN matches a NaN), and the processor's widest
// instruction set put back when a test that chose one ends.

#include "amp/pedals/BlockLevels.h"

#include <cmath>
#include <cstring>

namespace grivo::test
{
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); }
inline bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); }

struct RestoreBlockLevel
{
    ~RestoreBlockLevel() { amp::setBlockLevel (amp::bestBlockLevel()); }
};
} // namespace grivo::test
