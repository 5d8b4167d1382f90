#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// The same feedback clipper with a wider drive range, a brighter tone control
// and asymmetric clipping (positive peaks clip at about half the negative).
class YellowOne : public PedalOf<YellowOne, Blocks::inRuns>
{
public:
    float level = 5.0f, tone = 5.0f, drive = 5.0f;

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
