#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Two cascaded soft (tanh) stages, the first slightly biased for even
// harmonics, then a tone shelf and a gentle top roll-off.
class BlueDriveCircuit : public PedalCircuit
{
public:
    float level = 5.0f, tone = 5.0f, gain = 5.0f;

    OnePole inputHp, interstageHp;
    Biquad outputLp, toneShelf;
    float firstGain = 1.0f, secondGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "bd2", "Blue Drive", { 0xff2457b0, 0xfff2f2ee, false, "OVERDRIVE" }, PedalFace::compact };
    static constexpr PedalKnob<BlueDriveCircuit> knobRows[] {
        { "level", "Level", 5.0f, &BlueDriveCircuit::level },
        { "tone", "Tone", 5.0f, &BlueDriveCircuit::tone },
        { "gain", "Gain", 5.0f, &BlueDriveCircuit::gain },
    };
};

using BlueDrive = PedalOf<BlueDriveCircuit, Blocks::eachSample>;

} // namespace amp
