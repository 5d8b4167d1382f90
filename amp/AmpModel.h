#pragma once

#include "common/Nonblocking.h"

#include "amp/PanelTheme.h"
#include "amp/ParamSpec.h"

#include <array>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace amp
{

// An amplifier the user can choose. The processor reaches every model only
// through this interface: it reads the identity and the parameter list once,
// then on the audio thread pushes knob values with setParam and runs process
// on the oversampled signal in place. prepare may allocate; reset, setParam,
// process and processStereo never do.
class AmpModel
{
public:
    virtual ~AmpModel() = default;

    virtual std::string id() const = 0;
    virtual std::string name() const = 0;
    virtual std::string description() const = 0;
    virtual std::vector<ParamSpec> params() const = 0;
    virtual PanelTheme theme() const = 0;
    virtual int preferredCabinet() const { return 4; }
    virtual int family() const { return 0; }   // 0 guitar, 1 bass, 2 neural capture
    virtual float outputDamping() const { return 0.0f; }

    virtual void prepare (double sampleRate, int maxBlock) = 0;
    virtual void reset() = 0;
    virtual void setParam (int index, float value) = 0;
    virtual void process (float* samples, int n) GRIVO_NONBLOCKING = 0;

    virtual bool isStereo() const { return false; }
    virtual void processStereo (float* left, float* right, int n) GRIVO_NONBLOCKING
    {
        process (left, n);
        std::copy (left, left + n, right);
    }

    // Cabinet in use; the processor writes it before every chunk. 12 is the
    // line output, which switches a model's speaker stage off.
    int cabinet = 4;
};

// The rule every model's setParam follows: indices outside the list are
// dropped, an unchanged value is no change, anything else is stored as it is
// (no clamping) and marks the model for a recomputation at its next process.
template <std::size_t N>
inline void storeKnob (std::array<float, N>& knobs, bool& dirty, int index, float value)
{
    if ((unsigned) index >= N)
        return;
    if (knobs[(std::size_t) index] == value)
        return;
    knobs[(std::size_t) index] = value;
    dirty = true;
}

// Reloads the knob values from the defaults of a parameter list.
template <std::size_t N>
inline void loadDefaults (std::array<float, N>& knobs, const std::vector<ParamSpec>& list)
{
    for (std::size_t i = 0; i < N && i < list.size(); ++i)
        knobs[i] = list[i].defaultValue;
}

} // namespace amp
