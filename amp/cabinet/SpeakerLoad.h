#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"

namespace amp
{

// How a loudspeaker's impedance shapes a power amplifier of finite damping:
// a peak at the speaker's low-frequency resonance and a lift of the upper
// range from the voice-coil inductance, both growing as the damping factor
// falls, then a gain that keeps the loudness about constant. An amplifier
// with damping 0 (a DI or a capture) gets no speaker load.
struct SpeakerLoad
{
    double sampleRate = 48000.0;
    bool configured = false;
    bool active = false;
    float damping = -1.0f;
    float gain = 1.0f;
    int cabinet = -1;
    Biquad peak;
    Biquad shelf;

    void prepare (double newSampleRate) noexcept;

    // Called every chunk: returns at once (and keeps the filter state) when
    // damping and cabinet are unchanged; otherwise redesigns, clearing the
    // state. Returns whether the load is in use.
    bool configure (float newDamping, int newCabinet) noexcept;

    float process (float x) noexcept GRIVO_NONBLOCKING;

    // Two channels through their loads over n samples, as process() gives
    // them sample by sample. While both channels carry one signal into loads
    // in one state (mono playing), the left load runs alone and the right
    // one takes its output and its state.
    static void processPair (SpeakerLoad& leftLoad, SpeakerLoad& rightLoad, float* left, float* right, int n) noexcept GRIVO_NONBLOCKING;
};

} // namespace amp
