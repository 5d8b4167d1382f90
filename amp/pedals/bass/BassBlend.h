#pragma once

// The bass preamps' blend knob as a mix of the driven and the clean path.

#include <algorithm>

namespace amp
{

inline float unitBlend (float knob) { return std::clamp (knob / 10.0f, 0.0f, 1.0f); }

} // namespace amp
