#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/SpringLine.h"
#include "amp/ToneStack.h"
#include "amp/models/ValvePowerAmp.h"

namespace amp
{

// "Black 65". Mid-60s American 22W combo: two triode stages around a
// treble/bass tone stack with the middle fixed, a three-spring reverb that
// runs at about 48 kHz whatever the oversampling, a tremolo, power-supply
// sag, a 6V6 push-pull stage and the speaker's own non-linearity.
class Black65Model : public AmpModel
{
public:
    std::string id() const override { return "black65"; }
    std::string name() const override { return "Black 65"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 0; }
    int family() const override { return 0; }
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets();

    static constexpr int numParams = 6;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 6.0f, 4.0f, 3.0f, 5.0f, 0.0f };
    bool dirty = true;

    BiasShift triode1, triode2;
    ValvePowerAmp powerAmp;

    Biquad inHp, v1Hp, v2Hp, v2Lp, powerHp, outShelf;
    ToneStack tone;

    SpringReverb spring;

    double tremSampleRate = 48000.0;
    float tremPhase = 0.0f;   // 0 to 1
    float tremRate = 5.0f;    // Hz
    float tremDepth = 0.0f;   // 0 to 1

    Glide volGain, reverbLevel;

private:
    void subBlock (float* x, int n);
    void supplyStages (float* x, const float* s, int n);   // what the sagging supply feeds
};

} // namespace amp
