#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Super 92 80's": early-80s British 100 W bass head. Two triode stages,
// then an active-style equaliser (slope tilt with level, bass and treble
// shelves, swept middle) in front of a sagging EL34 pair; no master volume.
class SuperBass80Model : public AmpModel
{
public:
    std::string id() const override { return "superbass80"; }
    std::string name() const override { return "Super 92 80's"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 7; }
    int family() const override { return 1; }
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 7;
    enum Knob { slope = 0, bass, middle, frequency, treble, volume, input };

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 5.0f, 6.0f, 5.0f, 5.5f, 6.0f, 0.0f };
    bool dirty = true;
    float lastMidFreq = -1.0f;

    BiasShift triode1, triode2;
    ValvePowerAmp powerAmp;

    Biquad inHp, inShelf, v1Hp, v2Hp, v2Lp, bassShelf, midPeak, trebleShelf, slopeShelf, powerHp, resonance;

    Glide inputPad, volumeGain, slopeGain, bassDb, midDb, trebleDb, slopeDb;

private:
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
