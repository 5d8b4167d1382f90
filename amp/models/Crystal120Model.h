#pragma once

#include "common/Nonblocking.h"

#include "amp/AmpModel.h"

namespace amp
{

// "Crystal 120". Solid-state 2x60W stereo combo: crystal clean, stereo chorus, spring reverb.
// The circuit is not modelled yet: the signal passes unchanged, while the
// identity, the controls and the knob handling are final.
class Crystal120Model : public AmpModel
{
public:
    std::string id() const override { return "crystal120"; }
    std::string name() const override { return "Crystal 120"; }
    std::string description() const override;
    std::vector<ParamSpec> params() const override;
    PanelTheme theme() const override;
    int preferredCabinet() const override { return 2; }
    int family() const override { return 0; }
    float outputDamping() const override { return 40.0f; }
    bool isStereo() const override { return true; }

    void prepare (double sampleRate, int maxBlock) override;
    void reset() override;
    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }
    void process (float* samples, int n) GRIVO_NONBLOCKING override;
    void processStereo (float* left, float* right, int n) override;

    static constexpr int numParams = 10;

    double sampleRate = 192000.0;
    std::array<float, numParams> knobs { 4.0f, 5.0f, 5.0f, 5.0f, 0.0f, 3.0f, 3.0f, 5.0f, 1.0f, 1.0f };
    bool dirty = true;
};

} // namespace amp
