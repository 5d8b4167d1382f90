#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Chime 30". British class A 30W: EL84 chime, treble boost channel, no feedback, CUT control.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class Chime30Model : public AmpModel
{
public:
    std::string id() const override { return "chime30"; }
    std::string name() const override { return "Chime 30"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 1; }
    int family() const override { return 0; }
    float outputDamping() const override { return 1.2f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    static constexpr int numParams = 5;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 6.0f, 5.0f, 3.0f, 1.0f };
    bool dirty = true;
};

} // namespace amp
