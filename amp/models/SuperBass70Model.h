#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"
#include "amp/models/SuperCircuit.h"

namespace amp
{

// "Super 92 70's": 70s British 100W bass head: the same circuit as the Super 59 with a fatter voicing and no bright cap.
class SuperBass70Model : public AmpModel
{
public:
    std::string id() const override { return "superbass70"; }
    std::string name() const override { return "Super 92 70's"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 7; }
    int family() const override { return 1; }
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
    std::array<float, numParams> knobs { 5.0f, 4.0f, 7.0f, 7.0f, 6.0f, 7.0f, 2.0f };
    bool dirty = true;
    SuperCircuit circuit { kSuperBass70Voice };
};

} // namespace amp
