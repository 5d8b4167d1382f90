#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Transparent overdrive: a clipped path and a clean path, blended by the gain
// knob, then a treble shelf and a wide output control.
class GoldHorseCircuit : public PedalCircuit
{
public:
    float gain = 4.0f, treble = 5.0f, output = 5.0f;

    OnePole inputHp, gainHp, preClipLp, outputLp;
    Biquad trebleShelf;
    float driveGain = 1.0f, clippedGain = 1.0f, cleanGain = 1.0f, outputGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "klon", "Gold Horse", { 0xffc8a54e, 0xff2b1d0e, false, "OVERDRIVE" }, PedalFace::goldHorse };
    static constexpr PedalKnob<GoldHorseCircuit> knobRows[] {
        { "gain", "Gain", 4.0f, &GoldHorseCircuit::gain },
        { "treble", "Treble", 5.0f, &GoldHorseCircuit::treble },
        { "output", "Output", 5.0f, &GoldHorseCircuit::output },
    };
};

using GoldHorse = PedalOf<GoldHorseCircuit, Blocks::inRuns>;

} // namespace amp
