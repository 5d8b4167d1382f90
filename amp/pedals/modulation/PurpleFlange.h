#pragma once

#include "amp/pedals/DelayLine.h"
#include "amp/pedals/DirectSection.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Flanger: a short delay swept exponentially around the manual setting, with
// saturating feedback for the resonance.
class PurpleFlangeCircuit : public PedalCircuit
{
public:
    float manual = 5.0f, depth = 5.0f, rate = 3.0f, res = 5.0f;

    DelayLine line;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    DirectSection outputLp;
    float centreDelayMs = 1.0f;
    float sweep = 0.5f; // the depth knob on 0..1
    float feedback = 0.0f;
    float feedbackState = 0.0f;
    std::int32_t runLength = 0; // samples a block runs in, set by prepare

    static constexpr float shortestFlangeMs = 0.2f;

    static constexpr PedalAbout about { "flanger", "Purple Flange", { 0xff6a4ca6, 0xfff2f2ee, false, "FLANGER" }, PedalFace::compact };
    static constexpr PedalKnob<PurpleFlangeCircuit> knobRows[] {
        { "manual", "Manual", 5.0f, &PurpleFlangeCircuit::manual },
        { "depth", "Depth", 5.0f, &PurpleFlangeCircuit::depth },
        { "rate", "Rate", 3.0f, &PurpleFlangeCircuit::rate },
        { "res", "Res", 5.0f, &PurpleFlangeCircuit::res },
    };

protected:
    // The swept delay at a point of the sweep's triangle (0 to 1).
    float sweptDelaySamples (double triangle) const noexcept;
};

using PurpleFlange = PedalOf<PurpleFlangeCircuit, Blocks::inRuns>;

} // namespace amp
