#pragma once

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/ValveCircuit.h"

namespace amp
{

// "Bass 300": late-60s American 300 W bass head. The equaliser (ultra lo,
// ultra hi, bass, treble, five-way midrange) sits between the two triode
// stages, in front of a 6550 push-pull pair.
class Bass300Model : public ValveCircuit<Bass300Model, 8>
{
public:
    Bass300Model();

    static const ValveCircuitParts<Bass300Model> parts;

    void updateTargets() override;
    void prepareOwn (double) { lastFreqIndex = -1; }
    void preampStages (float* x, int n);
    void supplyStages (float* x, const float* s, int n);
    void betweenPairAndSpeaker (float* x, int n) { runSections (x, n, outHp, outLp); }

    enum Knob { gain = 0, ultrahi, ultralo, bass, midrange, freq, treble, master };

    int lastFreqIndex = -1;

    BiasShift triode1, triode2;

    Biquad inHp, v1Hp, bassShelf, trebleShelf, midPeak, ultraLoShelf, ultraLoScoop, ultraHiShelf,
           v2Hp, v2Lp, powerHp, outHp, outLp;

    Glide gainGain, masterGain, bassDb, trebleDb, midDb, ultraLoShelfDb, ultraLoScoopDb, ultraHiDb;
};

} // namespace amp
