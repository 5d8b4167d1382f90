#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Chime 30". British class A 30W: a first triode feeding a NORMAL channel
// (a plain low-pass) and a TOP BOOST channel (a second triode, a soft clipper
// and the treble/bass stack), crossfaded by CHANNEL into a third triode,
// then a CUT low-pass swept from 12 kHz down to 2 kHz, sag, an EL84
// push-pull stage without feedback and the speaker.
class Chime30Model : public ValveModel<5>
{
public:
    Chime30Model();
    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;

    void updateTargets() override;

    BiasShift triode1, triode2, triode3;

    Biquad inHp, v1Hp, v2Hp, normalLp, v3Hp, cutLp, powerHp, resonance;
    ToneStack tone;

    Glide volGain, topBoostMix, normalMix, cutFreq;

private:
    void followCut();
    void subBlock (float* x, int n) override;
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
