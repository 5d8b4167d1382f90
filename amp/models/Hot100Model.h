#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Hot 100". Hot-rodded American 100W: four cascaded gain stages (the third
// a cold-clipper shaper), where the channel sets the preamp gain law and
// fades the third and fourth stages in or out; a treble/middle/bass stack,
// sag, a 6L6 push-pull stage, presence and a low resonance peak.
class Hot100Model : public ValveModel<7>
{
public:
    Hot100Model();
    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;

    void updateTargets() override;

    BiasShift triode1, triode2, triode4, triode3;   // V3 is the shaper stage

    Biquad inHp, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, v4Hp, v4Lp, powerHp, presence, resonance;
    ToneStack tone;

    Glide preampGain, clipMix, v4Mix, chGain, masterGain, brightDb, presenceDb;

private:
    void followFilterGains();
    void subBlock (float* x, int n) override;
    void preamp (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
