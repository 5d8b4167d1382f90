#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Silver 25/55". Late-80s British 100W: diode-clipped preamp, EL34 power amp.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class JubileeModel : public AmpModel
{
public:
    std::string id() const override { return "jubilee"; }
    std::string name() const override { return "Silver 25/55"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 4; }
    int family() const override { return 0; }
    float outputDamping() const override { return 4.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    static constexpr int numParams = 9;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 5.0f, 5.0f, 6.0f, 5.0f, 5.0f, 6.0f, 1.0f, 0.0f };
    bool dirty = true;
};

} // namespace amp
