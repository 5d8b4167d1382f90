#pragma once

#include "amp/AmpModel.h"

namespace amp
{

// "NAM Capture". Neural capture: load a .nam capture of a real amp, pedal or rig.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class NamModel : public AmpModel
{
public:
    std::string id() const override { return "nam"; }
    std::string name() const override { return "NAM Capture"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 12; }
    int family() const override { return 2; }
    float outputDamping() const override { return 0.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) override;

    static constexpr int numParams = 5;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 0.0f, 5.0f, 5.0f, 5.0f, 0.0f };
    bool dirty = true;
};

} // namespace amp
