#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Wah: a resonant state-variable band-pass swept from heel (420 Hz) to toe
// (2.2 kHz) by the pedal knob, optionally pushed up by the playing dynamics.
class BlackWahCircuit : public PedalCircuit
{
public:
    float pedal = 5.0f, autoAmount = 0.0f;

    OnePole inputHp, outputLp;
    float ic1 = 0.0f, ic2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float bandPassGain = 1.0f;
    float position = 0.5f;
    double designedPosition = -1.0; // the position the coefficients are for
    float targetPosition = 0.5f;
    float autoDepth = 0.0f; // the auto knob on 0..1
    float envelope = 0.0f;
    float envelopeAttackStep = 0.0f, envelopeReleaseStep = 0.0f, positionStep = 0.0f;
    std::int32_t counter = 0;

    static const float kCal;

    static constexpr PedalAbout about { "wah", "Black Wah", { 0xff1b1b1d, 0xfff2f2ee, false, "WAH" }, PedalFace::blackWah };
    static constexpr PedalKnob<BlackWahCircuit> knobRows[] {
        { "pedal", "Pedal", 5.0f, &BlackWahCircuit::pedal },
        { "auto", "Auto", 0.0f, &BlackWahCircuit::autoAmount },
    };

    void setPosition (double p) noexcept; // filter coefficients for a pedal position

protected:
    float filtered (float x) noexcept;
};

using BlackWah = PedalOf<BlackWahCircuit, Blocks::inRuns>;

} // namespace amp
