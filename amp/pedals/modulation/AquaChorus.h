#pragma once

#include "amp/pedals/DelayLine.h"
#include "amp/pedals/DirectSection.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bucket-brigade chorus: one delayed copy swept by a triangle around 4 ms.
class AquaChorusCircuit : public PedalCircuit
{
public:
    float rate = 4.0f, depth = 5.0f;

    DelayLine line;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    DirectSection outputLp;
    float baseDelayMs = 4.0f;
    float modulationMs = 0.0f;

    static constexpr PedalAbout about { "chorus", "Aqua Chorus", { 0xff5fb7de, 0xff141414, false, "CHORUS" }, PedalFace::compact };
    static constexpr PedalKnob<AquaChorusCircuit> knobRows[] {
        { "rate", "Rate", 4.0f, &AquaChorusCircuit::rate },
        { "depth", "Depth", 5.0f, &AquaChorusCircuit::depth },
    };

protected:
    // The delay at a point of the sweep's triangle (0 to 1).
    float delaySamples (double triangle) const noexcept;
};

using AquaChorus = PedalOf<AquaChorusCircuit, Blocks::inRuns>;

} // namespace amp
