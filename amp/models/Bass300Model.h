#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Bass 300". Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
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

    static constexpr int numParams = 8;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 0.0f, 0.0f, 6.0f, 5.0f, 1.0f, 5.0f, 5.0f };
    bool dirty = true;
};

} // namespace amp
