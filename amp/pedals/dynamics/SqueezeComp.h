#pragma once

#include "common/Nonblocking.h"

#include "amp/DbGain.h"
#include "amp/pedals/PedalOf.h"

namespace amp
{

// Feed-forward compressor with a fixed 8:1 ratio behind a 6 dB soft knee;
// sensitivity lowers the threshold and raises the make-up gain with it.
class SqueezeCompCircuit : public PedalCircuit
{
public:
    float sens = 5.0f, output = 5.0f;

    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float envelope = 0.0f;
    DbGain reductionGain; // the gain of the reduction, which follows the envelope
    float thresholdDb = -30.0f;
    float makeupGain = 1.0f;
    float outputGain = 1.0f;
    Biquad outputLp;

    static const float kCal;

    static constexpr PedalAbout about { "comp", "Squeeze", { 0xffc0262d, 0xfff5f1e8, false, "COMPRESSOR" }, PedalFace::hammertone };
    static constexpr PedalKnob<SqueezeCompCircuit> knobRows[] {
        { "output", "Output", 5.0f, &SqueezeCompCircuit::output },
        { "sens", "Sensitivity", 5.0f, &SqueezeCompCircuit::sens },
    };

    inline float follow (float x) noexcept GRIVO_NONBLOCKING;
    inline float overThreshold (float env) const noexcept GRIVO_NONBLOCKING;
    inline float reduce (float x, float over) noexcept GRIVO_NONBLOCKING;
};

using SqueezeComp = PedalOf<SqueezeCompCircuit, Blocks::inRuns>;

} // namespace amp
