#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Block 120". Early-90s American 120W high gain: tight, aggressive, rhythm and lead channels, 6L6.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class Block120Model : public AmpModel
{
public:
    std::string id() const override { return "block120"; }
    std::string name() const override { return "Block 120"; }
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

    static constexpr int numParams = 12;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 0.0f, 0.0f, 6.5f, 6.0f, 5.0f, 6.0f, 4.0f, 3.5f, 5.0f, 5.0f, 1.0f };
    bool dirty = true;
};

} // namespace amp
