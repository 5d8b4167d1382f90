#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Block 120". Early-90s American 120W high gain: a three-stage rhythm
// channel with bright and crunch switches and a five-stage lead channel,
// each with its own pre and post gain, crossfaded by CHANNEL; a settled
// selection runs only its own channel. Then the stack, sag, a 6L6 push-pull
// stage, presence and a resonance shelf.
class Block120Model : public ValveCircuit<Block120Model, 12>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<12> knobIds { "rpre", "bright", "crunch", "lpre", "low", "mid", "high", "rpost", "lpost", "resonance", "presence", "ch" };
    struct Knob
    {
        enum Id : int
        {
            rpre = knobIds.index ("rpre"),
            bright = knobIds.index ("bright"),
            crunch = knobIds.index ("crunch"),
            lpre = knobIds.index ("lpre"),
            low = knobIds.index ("low"),
            mid = knobIds.index ("mid"),
            high = knobIds.index ("high"),
            rpost = knobIds.index ("rpost"),
            lpost = knobIds.index ("lpost"),
            resonance = knobIds.index ("resonance"),
            presence = knobIds.index ("presence"),
            ch = knobIds.index ("ch"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Block120Model();

    static const ValveCircuitParts<Block120Model> parts;

    void updateTargets() override;
    void preampStages (float* x, int n) { runSections (x, n, inHp); }
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, presence, resonance); }

    BiasShift rhythm1, rhythm2, lead1, lead2, lead4;   // triode stages
    BiasShift rhythm3, lead3, lead5;                   // shaper stages

    Biquad inHp, r1Hp, bright, r2Hp, r3Lp, l1Hp, l1Shelf, l2Hp, l2Lp, l3Hp, l3Lp, l4Hp, l4Lp,
           powerHp, presence, resonance;
    ToneStack tone;

    Glide rhythmGain, leadGain, rhythmPost, leadPost, crunchMix, leadMix, brightDb, presenceDb, resonanceDb;

private:
    // One channel over a run on the sagging supply s, from the input
    // filter's output t.
    void rhythmPath (const float* t, const float* s, float* out, int n);
    void leadPath (const float* t, const float* s, float* out, int n);
    // The channels and what follows them, taken whole into the wide clone.
    void supplyRun (float* x, const float* s, int n);
};

} // namespace amp
