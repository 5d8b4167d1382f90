#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Fuzz whose bias shifts with the signal level: a slow envelope of the
// driven signal moves the operating point, so loud notes sputter and the
// decay cleans up, as a starved germanium pair does.
class RoundFuzzCircuit : public PedalCircuit
{
public:
    float fuzz = 6.0f, volume = 5.0f;

    OnePole inputHp, preGainLp, outputHp;
    Biquad outputLp;
    float fuzzGain = 1.0f, volumeGain = 1.0f;
    float biasEnvelope = 0.0f;

    static const float kCal;

    static constexpr PedalAbout about { "fuzz", "Round Fuzz", { 0xff9aa1a8, 0xff151515, true, "FUZZ" }, PedalFace::roundFuzz };
    static constexpr PedalKnob<RoundFuzzCircuit> knobRows[] {
        { "volume", "Volume", 5.0f, &RoundFuzzCircuit::volume },
        { "fuzz", "Fuzz", 6.0f, &RoundFuzzCircuit::fuzz },
    };
};

using RoundFuzz = PedalOf<RoundFuzzCircuit, Blocks::eachSample>;

} // namespace amp
