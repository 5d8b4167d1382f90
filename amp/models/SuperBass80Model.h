#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Super 92 80's": early-80s British 100 W bass head. Two triode stages,
// then an active-style equaliser (slope tilt with level, bass and treble
// shelves, swept middle) in front of a sagging EL34 pair; no master volume.
class SuperBass80Model : public ValveModel<7>
{
public:
    SuperBass80Model();
    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;

    void updateTargets() override;

    enum Knob { slope = 0, bass, middle, frequency, treble, volume, input };

    float lastMidFreq = -1.0f;

    BiasShift triode1, triode2;

    Biquad inHp, inShelf, v1Hp, v2Hp, v2Lp, bassShelf, midPeak, trebleShelf, slopeShelf, powerHp, resonance;

    Glide inputPad, volumeGain, slopeGain, bassDb, midDb, trebleDb, slopeDb;

private:
    void subBlock (float* x, int n) override;
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
