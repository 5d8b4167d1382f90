#pragma once

#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

// Op-amp overdrive with its clipping diodes in the feedback loop: the drive
// knob sets the feedback resistance, which raises the gain and lowers the
// feedback capacitor's corner together. The clean input is added back after
// the clipper, which keeps the mids forward and the low end tight.
class Green808 : public FeedbackClipper<Green808>
{
public:
    static constexpr FeedbackClipperVoice voice { 20.0, 51000.0, 500000.0, 1200.0, 2.0, -14.0, 6000.0 };
    static const float kCal;

    static float clip (float c) noexcept { return softClip (c, 0.55f, 2.5f); }
};

} // namespace amp
