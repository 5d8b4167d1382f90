#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Chime 30". British class A 30W: a first triode feeding a NORMAL channel
// (a plain low-pass) and a TOP BOOST channel (a second triode, a soft clipper
// and the treble/bass stack), crossfaded by CHANNEL into a third triode,
// then a CUT low-pass swept from 12 kHz down to 2 kHz, sag, an EL84
// push-pull stage without feedback and the speaker.
class Chime30Model : public ValveCircuit<Chime30Model, 5>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<5> knobIds { "volume", "treble", "bass", "cut", "ch" };
    struct Knob
    {
        enum Id : int
        {
            volume = knobIds.index ("volume"),
            treble = knobIds.index ("treble"),
            bass = knobIds.index ("bass"),
            cut = knobIds.index ("cut"),
            ch = knobIds.index ("ch"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Chime30Model();

    static const ValveCircuitParts<Chime30Model> parts;

    void updateTargets() override;
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, resonance); }

    BiasShift triode1, triode2, triode3;

    Biquad inHp, v1Hp, v2Hp, normalLp, v3Hp, cutLp, powerHp, resonance;
    ToneStack tone;

    Glide volGain, topBoostMix, normalMix, cutFreq;

private:
    // The stages' bodies, which preampStages and supplyStages run at the
    // widest instruction set the processor has.
    void preamp (float* x, int n);
    void supply (float* x, const float* s, int n);

    RunAhead ahead;
};

} // namespace amp
