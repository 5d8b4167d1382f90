#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Sustainer: two cascaded clipping stages, then a tone control that blends a
// low-pass and a high-pass of the clipped signal (the mid scoop at noon).
class BigPiCircuit : public PedalCircuit
{
public:
    float volume = 5.0f, tone = 5.0f, sustain = 6.0f;

    OnePole inputHp, firstClipHp, interstageLp, secondClipHp, postClipLp, toneLp, toneHp;
    float sustainGain = 1.0f, toneMix = 0.5f, volumeGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "muff", "Big Pi", { 0xffdcdddf, 0xffc0171d, false, "DISTORTION / SUSTAINER" }, PedalFace::bigPi };
    static constexpr PedalKnob<BigPiCircuit> knobRows[] {
        { "volume", "Volume", 5.0f, &BigPiCircuit::volume },
        { "tone", "Tone", 5.0f, &BigPiCircuit::tone },
        { "sustain", "Sustain", 6.0f, &BigPiCircuit::sustain },
    };
};

using BigPi = PedalOf<BigPiCircuit, Blocks::inRuns>;

} // namespace amp
