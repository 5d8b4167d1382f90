#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Two cascaded soft (tanh) stages, the first slightly biased for even
// harmonics, then a tone shelf and a gentle top roll-off.
class BlueDrive : public PedalOf<BlueDrive, Blocks::eachSample>
{
public:
    float level = 5.0f, tone = 5.0f, gain = 5.0f;

    OnePole inputHp, interstageHp;
    Biquad outputLp, toneShelf;
    float firstGain = 1.0f, secondGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    static constexpr PedalAbout about { "bd2", "Blue Drive", { 0xff2457b0, 0xfff2f2ee, false, "OVERDRIVE" }, PedalFace::compact };
    static constexpr PedalKnob<BlueDrive> knobRows[] {
        { "level", "Level", 5.0f, &BlueDrive::level },
        { "tone", "Tone", 5.0f, &BlueDrive::tone },
        { "gain", "Gain", 5.0f, &BlueDrive::gain },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
