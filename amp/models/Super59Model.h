#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/models/SuperCircuit.h"

namespace amp
{

// "Super 59": Late-60s British 100W head: no master volume, two inputs that can be jumped, EL34.
class Super59Model : public AmpModel
{
public:
    std::string id() const override { return "super59"; }
    std::string name() const override { return "Super 59"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 5; }
    int family() const override { return 0; }
    float outputDamping() const override { return 3.0f; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;

    void updateTargets()
    {
        dirty = false;
        circuit.updateTargets (knobs);
    }

    static constexpr int numParams = 7;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 5.0f, 5.0f, 7.0f, 6.0f, 6.0f, 7.0f, 2.0f };
    bool dirty = true;
    SuperCircuit circuit { kSuper59Voice };
};

} // namespace amp
