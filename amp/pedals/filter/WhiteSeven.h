#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Seven-band graphic equaliser at octave spacing; a band at 0 dB costs
// nothing, and only bands whose knob moved are redesigned.
class WhiteSeven : public PedalOf<WhiteSeven, Blocks::eachSample>
{
public:
    float b100 = 5.0f, b200 = 5.0f, b400 = 5.0f, b800 = 5.0f, b1k6 = 5.0f, b3k2 = 5.0f, b6k4 = 5.0f, level = 5.0f;

    static constexpr int numBands = 7;
    Biquad bands[numBands];
    bool bandActive[numBands] {};
    float lastDesigned[numBands] {};
    float levelGain = 1.0f;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
