#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Black 65". Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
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

    static constexpr int numParams = 6;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 6.0f, 4.0f, 3.0f, 5.0f, 0.0f };
    bool dirty = true;
};

} // namespace amp
