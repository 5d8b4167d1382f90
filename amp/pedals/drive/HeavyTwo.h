#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// High-gain distortion with a mid-pushed pre-emphasis, a hard clipper and a
// post-clip equaliser whose high knob moves a mid peak and a treble shelf.
class HeavyTwoCircuit : public PedalCircuit
{
public:
    float level = 5.0f, low = 5.0f, high = 5.0f, dist = 6.0f;

    OnePole inputHp;
    Biquad preEmphasis, outputLp, lowPeak, highPeak, highShelf;
    float driveGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "hm2", "Heavy Two", { 0xff151515, 0xffee7d2a, false, "METAL DISTORTION" }, PedalFace::compact };
    static constexpr PedalKnob<HeavyTwoCircuit> knobRows[] {
        { "level", "Level", 5.0f, &HeavyTwoCircuit::level },
        { "low", "Low", 5.0f, &HeavyTwoCircuit::low },
        { "high", "High", 5.0f, &HeavyTwoCircuit::high },
        { "dist", "Dist", 6.0f, &HeavyTwoCircuit::dist },
    };
};

using HeavyTwo = PedalOf<HeavyTwoCircuit, Blocks::eachSample>;

} // namespace amp
