#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Noise suppressor: a downward expander with instant detection that opens
// in under a millisecond and closes at the decay knob's pace.
class WhiteHush : public PedalOf<WhiteHush, Blocks::eachSample>
{
public:
    float threshold = 4.0f, decay = 5.0f;

    float envelope = 0.0f;
    float gain = 1.0f;
    float linearThreshold = 0.001f;
    float envelopeReleaseStep = 0.0f, openingStep = 0.0f, closingStep = 0.0f;

    static constexpr PedalAbout about { "ns", "White Hush", { 0xffeeeeea, 0xff141414, false, "NOISE SUPPRESSOR" }, PedalFace::compact };
    static constexpr PedalKnob<WhiteHush> knobRows[] {
        { "threshold", "Threshold", 4.0f, &WhiteHush::threshold },
        { "decay", "Decay", 5.0f, &WhiteHush::decay },
    };

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
};

} // namespace amp
