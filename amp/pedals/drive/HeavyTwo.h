#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// High-gain distortion with a mid-pushed pre-emphasis, a hard clipper and a
// post-clip equaliser whose high knob moves a mid peak and a treble shelf.
class HeavyTwo : public PedalOf<HeavyTwo, Blocks::eachSample>
{
public:
    float level = 5.0f, low = 5.0f, high = 5.0f, dist = 6.0f;

    OnePole inputHp;
    Biquad preEmphasis, outputLp, lowPeak, highPeak, highShelf;
    float driveGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "hm2", "Heavy Two", { 0xff151515, 0xffee7d2a, false, "METAL DISTORTION" }, PedalFace::compact };
    static constexpr PedalKnob<HeavyTwo> knobRows[] {
        { "level", "Level", 5.0f, &HeavyTwo::level },
        { "low", "Low", 5.0f, &HeavyTwo::low },
        { "high", "High", 5.0f, &HeavyTwo::high },
        { "dist", "Dist", 6.0f, &HeavyTwo::dist },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
