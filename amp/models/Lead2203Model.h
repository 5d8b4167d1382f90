#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Lead 22/03": early-80s British 100 W master-volume head. Three triode
// stages, the last a cold-biased clipper, the passive stack after them, a
// sagging EL34 push-pull pair, presence and the speaker.
class Lead2203Model : public AmpModel
{
public:
    std::string id() const override { return "lead2203"; }
    std::string name() const override { return "Lead 22/03"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 7;
    enum Knob { presence = 0, bass, middle, treble, master, preamp, input };

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 5.0f, 6.0f, 6.0f, 5.0f, 6.0f, 0.0f };
    bool dirty = true;

    BiasShift triode1, triode2, triode3;
    ValvePowerAmp powerAmp;

    Biquad inHp, inShelf, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, powerHp, presenceShelf, resonance;
    ToneStack tone;

    Glide inputPad, preampGain, masterGain, brightDb, presenceDb;

private:
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
