#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Block 120". Early-90s American 120W high gain: a three-stage rhythm
// channel with bright and crunch switches and a five-stage lead channel,
// each with its own pre and post gain, crossfaded by CHANNEL; a settled
// selection runs only its own channel. Then the stack, sag, a 6L6 push-pull
// stage, presence and a resonance shelf.
class Block120Model : public AmpModel
{
public:
    std::string id() const override { return "block120"; }
    std::string name() const override { return "Block 120"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int family() const override { return 0; }
    float outputDamping() const override { return 3.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();


    static constexpr int numParams = 12;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 0.0f, 0.0f, 6.5f, 6.0f, 5.0f, 6.0f, 4.0f, 3.5f, 5.0f, 5.0f, 1.0f };
    bool dirty = true;

    BiasShift rhythm1, rhythm2, lead1, lead2, lead4;   // triode stages
    BiasShift rhythm3, lead3, lead5;                   // shaper stages
    ValvePowerAmp powerAmp;

    Biquad inHp, r1Hp, bright, r2Hp, r3Lp, l1Hp, l1Shelf, l2Hp, l2Lp, l3Hp, l3Lp, l4Hp, l4Lp,
           powerHp, presence, resonance;
    ToneStack tone;

    Glide rhythmGain, leadGain, rhythmPost, leadPost, crunchMix, leadMix, brightDb, presenceDb, resonanceDb;

private:
    void followFilterGains();
    void subBlock (float* x, int n);
    // One channel over a run on the sagging supply s, from the input
    // filter's output t.
    void rhythmPath (const float* t, const float* s, float* out, int n);
    void leadPath (const float* t, const float* s, float* out, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
