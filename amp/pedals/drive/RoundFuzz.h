#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Fuzz whose bias shifts with the signal level: a slow envelope of the
// driven signal moves the operating point, so loud notes sputter and the
// decay cleans up, as a starved germanium pair does.
class RoundFuzz : public PedalOf<RoundFuzz, Blocks::eachSample>
{
public:
    float fuzz = 6.0f, volume = 5.0f;

    OnePole inputHp, preGainLp, outputHp;
    Biquad outputLp;
    float fuzzGain = 1.0f, volumeGain = 1.0f;
    float biasEnvelope = 0.0f;

    static const float kCal;

    static constexpr PedalAbout about { "fuzz", "Round Fuzz", { 0xff9aa1a8, 0xff151515, true, "FUZZ" }, PedalFace::roundFuzz };
    static constexpr PedalKnob<RoundFuzz> knobRows[] {
        { "volume", "Volume", 5.0f, &RoundFuzz::volume },
        { "fuzz", "Fuzz", 6.0f, &RoundFuzz::fuzz },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
