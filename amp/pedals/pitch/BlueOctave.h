#pragma once

#include "amp/pedals/DirectSection.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Analogue-style octave divider: a tracking low-pass, a Schmitt trigger and
// two flip-flops that multiply the tracked signal by square waves at a half
// and a quarter of its frequency.
class BlueOctaveCircuit : public PedalCircuit
{
public:
    float oct2 = 0.0f, oct1 = 5.0f, direct = 5.0f;

    OnePole inputHp, outputHp;
    DirectSection firstTrackingLp, secondTrackingLp, octave1Lp, octave2Lp;
    float envelope = 0.0f;
    float envelopeRiseStep = 0.0f, envelopeFallStep = 0.0f;
    float flipFlop1 = 1.0f, flipFlop2 = 1.0f;
    float gate = 0.0f;
    float directGain = 1.0f, octave1Gain = 1.0f, octave2Gain = 0.0f;
    bool armed = false;

    static const float kSubCal;

    static constexpr PedalAbout about { "oct", "Blue Octave", { 0xff2f62b8, 0xfff2f2ee, false, "OCTAVE" }, PedalFace::compact };
    static constexpr PedalKnob<BlueOctaveCircuit> knobRows[] {
        { "oct2", "Oct 2", 0.0f, &BlueOctaveCircuit::oct2 },
        { "direct", "Direct Level", 5.0f, &BlueOctaveCircuit::direct },
        { "oct1", "Oct 1", 5.0f, &BlueOctaveCircuit::oct1 },
    };

protected:
    // The envelope, the trigger, the flip-flops and the gate one sample on,
    // for the tracked signal t.
    inline void follow (float t) noexcept;
};

using BlueOctave = PedalOf<BlueOctaveCircuit, Blocks::inRuns>;

} // namespace amp
