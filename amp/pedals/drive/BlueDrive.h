#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

namespace amp
{

// Two cascaded soft (tanh) stages, the first slightly biased for even
// harmonics, then a tone shelf and a gentle top roll-off.
class BlueDrive : public Pedal
{
public:
    float level = 5.0f, tone = 5.0f, gain = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, interstageHp;
    Biquad outputLp, toneShelf;
    float firstGain = 1.0f, secondGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

} // namespace amp
