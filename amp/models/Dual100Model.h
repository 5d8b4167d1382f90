#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/KnobIds.h"
#include "amp/ToneStack.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Dual 100". Early-90s American 100W: four gain stages, the third a
// cold-clipper shaper; MODE sets the gain law, brings the fourth stage in and
// reshapes the bright shelf, the mid scoop and the low and top peaks;
// RECTIFIER switches the power-supply sag between a stiff diode supply and a
// softer valve rectifier and sets the output level to match.
class Dual100Model : public ValveCircuit<Dual100Model, 8>
{
public:
    // The knobs in panel order, by the ids of params(): the laws read
    // knobs[Knob::treble], whose place follows the id.
    static constexpr KnobIds<8> knobIds { "gain", "treble", "mid", "bass", "presence", "master", "mode", "rect" };
    struct Knob
    {
        enum Id : int
        {
            gain = knobIds.index ("gain"),
            treble = knobIds.index ("treble"),
            mid = knobIds.index ("mid"),
            bass = knobIds.index ("bass"),
            presence = knobIds.index ("presence"),
            master = knobIds.index ("master"),
            mode = knobIds.index ("mode"),
            rect = knobIds.index ("rect"),
        };
    };
    static_assert (knobIds.size() == numParams, "a knob id for every parameter");

    Dual100Model();

    static const ValveCircuitParts<Dual100Model> parts;

    void updateTargets() override;
    void prepareOwn (double) { rectState = -1; }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, presence, lowPeak, topPeak); }
    void afterSpeaker (float* x, int n) { applyGlide (outLevel, x, n); }

    int rectState = -1;   // sag setting installed: -1 none, 0 diode, 1 valve rectifier

    BiasShift triode1, triode2, triode4, triode3;   // V3 is the shaper stage

    Biquad inHp, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, v4Hp, v4Lp, powerHp, midScoop, presence, lowPeak, topPeak;
    ToneStack tone;

    Glide preampGain, v4Mix, masterGain, brightDb, presenceDb, midDb, lowDb, outLevel;

private:
    // The stages' loops, taken whole into the wide clone of each.
    void preampRun (float* x, int n);
    void supplyRun (float* x, const float* s, int n);
};

} // namespace amp
