#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

namespace amp
{

// Clean boost with a fixed low and presence lift, a gentle asymmetric
// clipper for its top end, and a bright switch shared by every slot.
class SilverBoost : public Pedal
{
public:
    float boost = 3.0f;
    std::int32_t bright = 0; // 0 off, otherwise on

    double sampleRate = 48000.0;
    OnePole inputHp;
    Biquad lowShelf, presencePeak, brightShelf, outputLp;
    float boostGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

} // namespace amp
