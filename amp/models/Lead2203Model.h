#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// The black panel with the gold strip, in the caps' colour.
PanelTheme leadHeadPanel (std::uint32_t cap);

// "Lead 22/03": early-80s British 100 W master-volume head. Three triode
// stages, the last a cold-biased clipper, the passive stack after them, a
// sagging EL34 push-pull pair, presence and the speaker.
class Lead2203Model : public ValveCircuit<Lead2203Model, 7>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<7> knobIds { "presence", "bass", "middle", "treble", "master", "preamp", "input" };
    struct Knob
    {
        enum Id : int
        {
            presence = knobIds.index ("presence"),
            bass = knobIds.index ("bass"),
            middle = knobIds.index ("middle"),
            treble = knobIds.index ("treble"),
            master = knobIds.index ("master"),
            preamp = knobIds.index ("preamp"),
            input = knobIds.index ("input"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Lead2203Model();

    static const ValveCircuitParts<Lead2203Model> parts;

    void updateTargets() override;
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, presenceShelf, resonance); }

    BiasShift triode1, triode2, triode3;

    Biquad inHp, inShelf, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, powerHp, presenceShelf, resonance;
    ToneStack tone;

    Glide inputPad, preampGain, masterGain, brightDb, presenceDb;

private:
    // The stages' loops, taken whole into the wide clone of each.
    void preampRun (float* x, int n);
    void supplyRun (float* x, const float* s, int n);
};

} // namespace amp
