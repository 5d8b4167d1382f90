#pragma once

#include "amp/pedals/PedalOf.h"

namespace amp
{

// Photocell vibe: a lamp driven by a sine lights four photoresistors that
// tune four unequal all-pass stages; the lamp's slow rise and fall give the
// lopsided throb. Below mode 5 it mixes like a chorus, above it is vibrato.
class SwirlVibeCircuit : public PedalCircuit
{
public:
    float speed = 4.0f, intensity = 6.0f, volume = 5.0f, mode = 0.0f;

    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    SinePhasor lfo;
    float stages[4] {};
    float coefficients[4] {};
    float lamp = 0.0f;
    float lampRiseStep = 0.0f, lampFallStep = 0.0f;
    float depthAmount = 0.7f;
    float volumeGain = 1.5f;
    bool vibrato = false;
    std::int32_t counter = 0;

    static constexpr PedalAbout about { "vibe", "Swirl Vibe", { 0xff2a2a2e, 0xffece6d6, false, "VIBE" }, PedalFace::swirlVibe };
    static constexpr PedalKnob<SwirlVibeCircuit> knobRows[] {
        { "speed", "Speed", 4.0f, &SwirlVibeCircuit::speed },
        { "intensity", "Intensity", 6.0f, &SwirlVibeCircuit::intensity },
        { "volume", "Volume", 5.0f, &SwirlVibeCircuit::volume },
        { "mode", "Mode", 0.0f, &SwirlVibeCircuit::mode },
    };

protected:
    // The LFO and the lamp one sample on; true on the samples (every eighth)
    // that retune the stages to the lamp.
    bool advanceLamp() noexcept;
};

using SwirlVibe = PedalOf<SwirlVibeCircuit, Blocks::inRuns>;

} // namespace amp
