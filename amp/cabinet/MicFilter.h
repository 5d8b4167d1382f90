#pragma once

#include "common/Nonblocking.h"

#include "amp/Biquad.h"

namespace amp
{

// Where and what the virtual microphone is.
struct MicSettings
{
    int type = 0;           // 0 dynamic, 1 ribbon, 2 condenser; others act like 0
    float position = 0.3f;  // 0 centre of the dust cap .. 1 outer cone; 0.3 neutral
    float distance = 0.1f;  // 0 touching .. 1 far; 0.1 neutral
};

// Colours the cabinet signal as a microphone in front of the speaker would:
// the type sets its voicing, the position across the cone its presence and
// top end, the distance its proximity bass and air. A dynamic microphone at
// the neutral position and distance is flat.
struct MicFilter
{
    double sampleRate = 48000.0;
    MicSettings settings;
    Biquad sections[10];
    bool passThrough[10] {}; // designed flat: skipped while its state is clear
    bool lowpassOn = false;
    float gain = 1.0f;

    // Called every chunk; returns at once when the settings are unchanged and
    // force is false. Never clears the section states, so moving the
    // microphone does not click.
    void configure (const MicSettings& newSettings, bool force) noexcept;

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    float process (float x) noexcept GRIVO_NONBLOCKING;
    // process() over n samples in place, to the bit. The sections that pass
    // their input unchanged are left out for the whole block, and the others
    // run side by side in one loop over the samples, so that their
    // recursions overlap.
    void processBlock (float* x, int n) noexcept GRIVO_NONBLOCKING;

    // True when this filter would give the same output as other for any input:
    // the same design and the same state, to the bit.
    bool sameAs (const MicFilter& other) const noexcept;
};

} // namespace amp
