#pragma once

#include "amp/Biquad.h"

namespace amp
{

// Biquad helpers for the pedal, cabinet and microphone chains: design a section
// in one call, and run one float sample through it in double precision.
inline void designSection (Biquad& b, int type, double sampleRate, double freq, double q, double gainDb) noexcept
{
    b.type = static_cast<decltype (b.type)> (type);
    b.sampleRate = sampleRate;
    b.freq = freq;
    b.q = q;
    b.gainDb = gainDb;
    b.design();
}

inline float runSection (Biquad& b, float x) noexcept
{
    return (float) b.process ((double) x);
}

} // namespace amp
