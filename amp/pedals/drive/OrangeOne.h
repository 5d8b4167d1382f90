#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Hard-clipping distortion: a pre-emphasised, high-gain stage into a hard
// knee, then a tone control that blends a low-pass and a high-pass of the
// clipped signal.
class OrangeOneCircuit : public PedalCircuit
{
public:
    float level = 5.0f, tone = 5.0f, dist = 5.0f;

    OnePole inputHp, gainHp, toneLp, toneHp;
    Biquad preEmphasis, outputLp;
    float driveGain = 1.0f, toneMix = 0.5f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "ds", "Orange One", { 0xffee7a1c, 0xff141414, false, "DISTORTION" }, PedalFace::compact, 0 };
    static constexpr PedalKnob<OrangeOneCircuit> knobRows[] {
        { "level", "Level", 5.0f, &OrangeOneCircuit::level },
        { "tone", "Tone", 5.0f, &OrangeOneCircuit::tone },
        { "dist", "Dist", 5.0f, &OrangeOneCircuit::dist },
    };
};

using OrangeOne = PedalOf<OrangeOneCircuit, Blocks::inRuns>;

} // namespace amp
