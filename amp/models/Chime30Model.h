#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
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
class Chime30Model : public AmpModel
{
public:
    std::string id() const override { return "chime30"; }
    std::string name() const override { return "Chime 30"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 1; }
    int family() const override { return 0; }
    float outputDamping() const override { return 1.2f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 5;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 6.0f, 5.0f, 3.0f, 1.0f };
    bool dirty = true;

    BiasShift triode1, triode2, triode3;
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, v2Hp, normalLp, v3Hp, cutLp, powerHp, resonance;
    ToneStack tone;

    Glide volGain, topBoostMix, normalMix, cutFreq;

private:
    void followCut();
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
