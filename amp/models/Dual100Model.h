#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Dual 100". Early-90s American 100W: four gain stages, the third a
// cold-clipper shaper; MODE sets the gain law, brings the fourth stage in and
// reshapes the bright shelf, the mid scoop and the low and top peaks;
// RECTIFIER switches the power-supply sag between a stiff diode supply and a
// softer valve rectifier and sets the output level to match.
class Dual100Model : public AmpModel
{
public:
    std::string id() const override { return "dual100"; }
    std::string name() const override { return "Dual 100"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 4; }
    int family() const override { return 0; }
    float outputDamping() const override { return 3.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 8;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 6.5f, 6.0f, 4.0f, 6.0f, 5.0f, 5.0f, 1.0f, 0.0f };
    bool dirty = true;
    int rectState = -1;   // sag setting installed: -1 none, 0 diode, 1 valve rectifier

    BiasShift triode1, triode2, triode4, triode3;   // V3 is the shaper stage
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, bright, v2Shelf, v2Hp, v3Hp, v3Lp, v4Hp, v4Lp, powerHp, midScoop, presence, lowPeak, topPeak;
    ToneStack tone;

    Glide preampGain, v4Mix, masterGain, brightDb, presenceDb, midDb, lowDb, outLevel;

private:
    void followFilterGains();
    void subBlock (float* x, int n);
    void preamp (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
