#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Rack DI". Rackmount bass preamp / DI with tube amp emulation, blend and active 3-band EQ.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class RackDiModel : public AmpModel
{
public:
    std::string id() const override { return "rackdi"; }
    std::string name() const override { return "Rack DI"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 12; }
    int family() const override { return 1; }
    float outputDamping() const override { return 0.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    static constexpr int numParams = 7;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.5f, 4.5f, 10.0f, 5.0f, 5.0f, 5.0f, 5.0f };
    bool dirty = true;
};

} // namespace amp
