#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Op-amp distortion: a gain stage with two RC legs to ground (560 and 47 ohm)
// whose gain-bandwidth product limits the highs as the gain rises, clipping at
// the rails and at a diode pair, then a variable low-pass filter.
class RodentCircuit : public PedalCircuit
{
public:
    float distortion = 5.0f, filter = 4.0f, volume = 5.0f;

    OnePole inputHp, leg560Hp, leg47Hp, bandwidthLp, postClipHp, filterLp;
    float leg560Gain = 0.0f, leg47Gain = 0.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "rat", "Rodent", { 0xff161616, 0xfff2f2f0, false, "DISTORTION" }, PedalFace::box };
    static constexpr PedalKnob<RodentCircuit> knobRows[] {
        { "distortion", "Distortion", 5.0f, &RodentCircuit::distortion },
        { "filter", "Filter", 4.0f, &RodentCircuit::filter },
        { "volume", "Volume", 5.0f, &RodentCircuit::volume },
    };
};

using Rodent = PedalOf<RodentCircuit, Blocks::inRuns>;

} // namespace amp
