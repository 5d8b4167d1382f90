#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Super 92 80's": early-80s British 100 W bass head. Two triode stages,
// then an active-style equaliser (slope tilt with level, bass and treble
// shelves, swept middle) in front of a sagging EL34 pair; no master volume.
class SuperBass80Model : public ValveCircuit<SuperBass80Model, 7>
{
public:
    SuperBass80Model();

    static const ValveCircuitParts<SuperBass80Model> parts;

    void updateTargets() override;
    void prepareOwn (double) { lastMidFreq = -1.0f; }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, resonance); }

    enum Knob { slope = 0, bass, middle, frequency, treble, volume, input };

    float lastMidFreq = -1.0f;

    BiasShift triode1, triode2;

    Biquad inHp, inShelf, v1Hp, v2Hp, v2Lp, bassShelf, midPeak, trebleShelf, slopeShelf, powerHp, resonance;

    Glide inputPad, volumeGain, slopeGain, bassDb, midDb, trebleDb, slopeDb;
};

} // namespace amp
