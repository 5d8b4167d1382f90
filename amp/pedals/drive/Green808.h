#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Op-amp overdrive with its clipping diodes in the feedback loop: the drive
// knob sets the feedback resistance, which raises the gain and lowers the
// feedback capacitor's corner together. The clean input is added back after
// the clipper, which keeps the mids forward and the low end tight.
class Green808 : public PedalOf<Green808, Blocks::inRuns>
{
public:
    float drive = 5.0f, tone = 5.0f, level = 5.0f;

    OnePole inputHp, clipHp, feedbackLp, outputLp;
    Biquad toneShelf;
    float driveGain = 1.0f;
    float levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

} // namespace amp
