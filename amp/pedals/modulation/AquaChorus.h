#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/DelayLine.h"
#include "amp/pedals/DirectSection.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Bucket-brigade chorus: one delayed copy swept by a triangle around 4 ms.
class AquaChorus : public PedalOf<AquaChorus, Blocks::inRuns>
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
    static constexpr PedalKnob<AquaChorus> knobRows[] {
        { "rate", "Rate", 4.0f, &AquaChorus::rate },
        { "depth", "Depth", 5.0f, &AquaChorus::depth },
    };

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The delay at a point of the sweep's triangle (0 to 1).
    float delaySamples (double triangle) const noexcept;
};

} // namespace amp
