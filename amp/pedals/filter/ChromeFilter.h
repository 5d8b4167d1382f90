#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Envelope filter: the playing level sweeps a resonant state-variable filter
// up (or, with drive below 5, down) between two corners set by the range.
class ChromeFilterCircuit : public PedalCircuit
{
public:
    float mode = 5.0f, peak = 6.0f, gain = 5.0f, range = 0.0f, drive = 10.0f;

    float ic1 = 0.0f, ic2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    float q = 1.0f;
    float envelope = 0.0f;
    float envelopeAttackStep = 0.0f, envelopeReleaseStep = 0.0f;
    float sensitivity = 4.0f;
    float topHz = 1500.0f, bottomHz = 150.0f;
    double sweepOctaves = 3.321928094887362; // log2 (topHz / bottomHz)
    std::int32_t response = 1; // 0 low-pass, 1 band-pass, 2 high-pass
    std::int32_t counter = 0;
    bool downSweep = false;

    static constexpr PedalAbout about { "envf", "Chrome Filter", { 0xffbfc3c8, 0xff141414, false, "ENVELOPE FILTER" }, PedalFace::chromeFilter };
    static constexpr PedalKnob<ChromeFilterCircuit> knobRows[] {
        { "mode", "Mode", 5.0f, &ChromeFilterCircuit::mode },
        { "peak", "Peak", 6.0f, &ChromeFilterCircuit::peak },
        { "gain", "Gain", 5.0f, &ChromeFilterCircuit::gain },
        { "range", "Range", 0.0f, &ChromeFilterCircuit::range },
        { "drive", "Drive", 10.0f, &ChromeFilterCircuit::drive },
    };

    void setControl (float e) noexcept; // filter coefficients for an envelope value 0..1

protected:
    struct Design
    {
        float a1, a2, a3, k;
    };
    Design designFor (float e) const noexcept;
    void apply (const Design& d) noexcept;
    bool followEnvelope (float x) noexcept; // true on the samples (every eighth) that retune
    float control() const noexcept;         // the envelope held to 0..1
    float respond (float x) noexcept;       // the filter and the chosen response
};

using ChromeFilter = PedalOf<ChromeFilterCircuit, Blocks::inRuns>;

} // namespace amp
