#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Clean boost with a fixed low and presence lift, a gentle asymmetric
// clipper for its top end, and a bright switch shared by every slot.
class SilverBoostCircuit : public PedalCircuit
{
public:
    float boost = 3.0f;
    std::int32_t bright = 0; // 0 off, otherwise on

    OnePole inputHp;
    Biquad lowShelf, presencePeak, brightShelf, outputLp;
    float boostGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "boost", "Silver Boost", { 0xffbfc3c8, 0xff161616, false, "BOOST" }, PedalFace::silverBoost };
    static constexpr PedalKnob<SilverBoostCircuit> knobRows[] {
        { "boost", "Boost", 3.0f, &SilverBoostCircuit::boost },
    };

    void takeSwitches (const PedalSettings& settings) noexcept { bright = settings.bright; }
};

using SilverBoost = PedalOf<SilverBoostCircuit, Blocks::eachSample>;

} // namespace amp
