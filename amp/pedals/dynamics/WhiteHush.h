#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Noise suppressor: a downward expander with instant detection that opens
// in under a millisecond and closes at the decay knob's pace.
class WhiteHushCircuit : public PedalCircuit
{
public:
    float threshold = 4.0f, decay = 5.0f;

    float envelope = 0.0f;
    float gain = 1.0f;
    float linearThreshold = 0.001f;
    float envelopeReleaseStep = 0.0f, openingStep = 0.0f, closingStep = 0.0f;

    static constexpr PedalAbout about { "ns", "White Hush", { 0xffeeeeea, 0xff141414, false, "NOISE SUPPRESSOR" }, PedalFace::compact };
    static constexpr PedalKnob<WhiteHushCircuit> knobRows[] {
        { "threshold", "Threshold", 4.0f, &WhiteHushCircuit::threshold },
        { "decay", "Decay", 5.0f, &WhiteHushCircuit::decay },
    };
};

using WhiteHush = PedalOf<WhiteHushCircuit, Blocks::eachSample>;

} // namespace amp
