#pragma once

#include "amp/AmpModel.h"

#include <array>
#include <string>
#include <vector>

namespace amp
{

// What the processor and the window see of a circuit amplifier, stated once
// as data by each model: its identity, its knobs with their defaults, the
// panel it shows, and the cabinet, family and output damping it brings.
struct ModelFace
{
    std::string id, name, description;
    std::vector<ParamSpec> params;
    PanelTheme theme;
    int preferredCabinet = 4;
    int family = 0;
    float outputDamping = 0.0f;
};

// A circuit amplifier with N knobs: the face it was made with, the knobs as
// the host last set them (the defaults until then) and the rate it was
// prepared at. The model holds its stages and says how the knobs set them.
template <int N>
class CircuitModel : public AmpModel
{
public:
    static constexpr int numParams = N;

    std::string id() const override { return modelFace.id; }
    std::string name() const override { return modelFace.name; }
    std::string description() const override { return modelFace.description; }
    std::vector<ParamSpec> params() const override { return modelFace.params; }
    PanelTheme theme() const override { return modelFace.theme; }
    int preferredCabinet() const override { return modelFace.preferredCabinet; }
    int family() const override { return modelFace.family; }
    float outputDamping() const override { return modelFace.outputDamping; }

    void setParam (int index, float value) override { storeKnob (knobs, dirty, index, value); }

    double sampleRate = 192000.0;
    std::array<float, (std::size_t) N> knobs {};
    bool dirty = true;

protected:
    explicit CircuitModel (const ModelFace& face) : modelFace (face) { loadDefaults (knobs, modelFace.params); }

    // Ends a preparation: the knobs back at their defaults, and the model
    // cleared and set to them.
    void startFromDefaults()
    {
        loadDefaults (knobs, modelFace.params);
        dirty = true;
        reset();
    }

private:
    const ModelFace& modelFace;
};

} // namespace amp
