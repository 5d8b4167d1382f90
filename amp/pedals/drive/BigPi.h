#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Sustainer: two cascaded clipping stages, then a tone control that blends a
// low-pass and a high-pass of the clipped signal (the mid scoop at noon).
class BigPi : public PedalOf<BigPi, Blocks::inRuns>
{
public:
    float volume = 5.0f, tone = 5.0f, sustain = 6.0f;

    OnePole inputHp, firstClipHp, interstageLp, secondClipHp, postClipLp, toneLp, toneHp;
    float sustainGain = 1.0f, toneMix = 0.5f, volumeGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

} // namespace amp
