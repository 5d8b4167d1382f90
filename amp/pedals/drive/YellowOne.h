#pragma once

#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

// The same feedback clipper with a wider drive range, a brighter tone control
// and asymmetric clipping (positive peaks clip at about half the negative).
class YellowOneCircuit : public FeedbackClipper<YellowOneCircuit>
{
public:
    static constexpr FeedbackClipperVoice voice { 30.0, 10000.0, 1000000.0, 1400.0, 2.2, -12.0, 7000.0 };
    static const float kCal;

    static constexpr PedalAbout about { "sd1", "Yellow One", { 0xffe9c21b, 0xff141414, false, "OVERDRIVE" }, PedalFace::compact };
    static constexpr PedalKnob<YellowOneCircuit> knobRows[] {
        { "level", "Level", 5.0f, &YellowOneCircuit::level },
        { "tone", "Tone", 5.0f, &YellowOneCircuit::tone },
        { "drive", "Drive", 5.0f, &YellowOneCircuit::drive },
    };

    // Positive peaks clip at 0.5, negative ones at 0.85 (the knee's inverse
    // chosen alike, so that no sample divides).
    static float clip (float c) noexcept
    {
        return softClipScaled (c, negativeOr (c, 0.85f, 0.5f), negativeOr (c, 1.0f / 0.85f, 2.0f), 2.5f);
    }
};

using YellowOne = PedalOf<YellowOneCircuit, Blocks::inRuns>;

} // namespace amp
