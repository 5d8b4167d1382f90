#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Bass 300": late-60s American 300 W bass head. The equaliser (ultra lo,
// ultra hi, bass, treble, five-way midrange) sits between the two triode
// stages, in front of a 6550 push-pull pair.
class Bass300Model : public AmpModel
{
public:
    std::string id() const override { return "bass300"; }
    std::string name() const override { return "Bass 300"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 6; }
    int family() const override { return 1; }
    float outputDamping() const override { return 5.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 8;
    enum Knob { gain = 0, ultrahi, ultralo, bass, midrange, freq, treble, master };

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 0.0f, 0.0f, 6.0f, 5.0f, 1.0f, 5.0f, 5.0f };
    bool dirty = true;
    int lastFreqIndex = -1;

    BiasShift triode1, triode2;
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, bassShelf, trebleShelf, midPeak, ultraLoShelf, ultraLoScoop, ultraHiShelf,
           v2Hp, v2Lp, powerHp, outHp, outLp;

    Glide gainGain, masterGain, bassDb, trebleDb, midDb, ultraLoShelfDb, ultraLoScoopDb, ultraHiDb;

private:
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
