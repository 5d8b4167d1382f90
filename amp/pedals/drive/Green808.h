#pragma once

#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

// Op-amp overdrive with its clipping diodes in the feedback loop: the drive
// knob sets the feedback resistance, which raises the gain and lowers the
// feedback capacitor's corner together. The clean input is added back after
// the clipper, which keeps the mids forward and the low end tight.
class Green808Circuit : public FeedbackClipper<Green808Circuit>
{
public:
    static constexpr FeedbackClipperVoice voice { 20.0, 51000.0, 500000.0, 1200.0, 2.0, -14.0, 6000.0 };
    static const float kCal;

    static constexpr PedalAbout about { "od", "Green 808", { 0xff2f8a4c, 0xfff1ecd8, false, "OVERDRIVE" }, PedalFace::green808 };
    static constexpr PedalKnob<Green808Circuit> knobRows[] {
        { "drive", "Drive", 5.0f, &Green808Circuit::drive },
        { "tone", "Tone", 5.0f, &Green808Circuit::tone },
        { "level", "Level", 5.0f, &Green808Circuit::level },
    };

    static float clip (float c) noexcept { return softClip (c, 0.55f, 2.5f); }
};

using Green808 = PedalOf<Green808Circuit, Blocks::inRuns>;

} // namespace amp
