#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Hot 100". Hot-rodded American 100W: four cascaded gain stages (the third
// a cold-clipper shaper), where the channel sets the preamp gain law and
// fades the third and fourth stages in or out; a treble/middle/bass stack,
// sag, a 6L6 push-pull stage, presence and a low resonance peak.
class Hot100Model : public ValveCircuit<Hot100Model, 7>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<7> knobIds { "preamp", "bass", "middle", "treble", "master", "presence", "ch" };
    struct Knob
    {
        enum Id : int
        {
            preamp = knobIds.index ("preamp"),
            bass = knobIds.index ("bass"),
            middle = knobIds.index ("middle"),
            treble = knobIds.index ("treble"),
            master = knobIds.index ("master"),
            presence = knobIds.index ("presence"),
            ch = knobIds.index ("ch"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Hot100Model();

    static const ValveCircuitParts<Hot100Model> parts;

    void updateTargets() override;
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, presence, resonance); }

    BiasShift triode1, triode2, triode4, triode3;   // V3 is the shaper stage

    Biquad inHp, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, v4Hp, v4Lp, powerHp, presence, resonance;
    ToneStack tone;

    Glide preampGain, clipMix, v4Mix, chGain, masterGain, brightDb, presenceDb;

private:
    // The stages' loops, taken whole into the wide clone of each.
    void preampRun (float* x, int n);
    void supplyRun (float* x, const float* s, int n);
};

} // namespace amp
