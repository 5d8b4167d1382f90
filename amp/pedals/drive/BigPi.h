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

    static constexpr PedalAbout about { "muff", "Big Pi", { 0xffdcdddf, 0xffc0171d, false, "DISTORTION / SUSTAINER" }, PedalFace::bigPi };
    static constexpr PedalKnob<BigPi> knobRows[] {
        { "volume", "Volume", 5.0f, &BigPi::volume },
        { "tone", "Tone", 5.0f, &BigPi::tone },
        { "sustain", "Sustain", 6.0f, &BigPi::sustain },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

} // namespace amp
