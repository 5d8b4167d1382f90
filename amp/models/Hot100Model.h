#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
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
class Hot100Model : public AmpModel
{
public:
    std::string id() const override { return "hot100"; }
    std::string name() const override { return "Hot 100"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int family() const override { return 0; }
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 7;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 6.0f, 5.0f, 6.0f, 6.0f, 5.0f, 5.0f, 2.0f };
    bool dirty = true;

    BiasShift triode1, triode2, triode4, triode3;   // V3 is the shaper stage
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, v4Hp, v4Lp, powerHp, presence, resonance;
    ToneStack tone;

    Glide preampGain, clipMix, v4Mix, chGain, masterGain, brightDb, presenceDb;

private:
    void followFilterGains();
    void subBlock (float* x, int n);
    void preamp (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
