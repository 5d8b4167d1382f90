#pragma once

#include "amp/Glide.h"
#include "amp/Valve.h"

namespace amp
{

// The passive tone stack of a valve amp: three gliding pot positions (tapers
// already applied), the third-order filter designed from the component values
// whenever a position moved, and its state. The pots glide over 8 ms and the
// filter is redesigned at most once per sub-block.
struct ToneStack
{
    double sampleRate = 192000.0;
    ToneStackParts parts;
    Glide treble, mid, bass;
    float lastTreble = -1.0f, lastMid = -1.0f, lastBass = -1.0f;
    double b[4] { 1.0, 0.0, 0.0, 0.0 };
    double a[4] { 1.0, 0.0, 0.0, 0.0 };
    double k[4] { 0.0, 0.0, 0.0, 0.0 };   // b[i] - a[i] b[0]: see step()
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;

    void prepare (double rate, const ToneStackParts& stackParts)
    {
        sampleRate = rate;
        parts = stackParts;
        treble.setTime (0.008, rate);
        mid.setTime (0.008, rate);
        bass.setTime (0.008, rate);
        forgetPositions();
        clear();
    }

    void setTargets (float trebleTarget, float midTarget, float bassTarget)
    {
        treble.target = trebleTarget;
        mid.target = midTarget;
        bass.target = bassTarget;
    }

    // Steps the pots by n samples (0 just checks) and redesigns on any change.
    void advance (int n)
    {
        if (n > 0)
        {
            treble.advance (n);
            mid.advance (n);
            bass.advance (n);
        }
        if (treble.value != lastTreble || mid.value != lastMid || bass.value != lastBass)
            redesign();
    }

    void snap()
    {
        treble.snap();
        mid.snap();
        bass.snap();
    }

    void redesign()
    {
        double nb[4], na[4];
        toneStackCoefs (parts, treble.value, mid.value, bass.value, sampleRate, nb, na);
        for (int i = 0; i < 4; ++i)
        {
            b[i] = nb[i] / na[0];
            a[i] = na[i] / na[0];
        }
        for (int i = 1; i < 4; ++i)
            k[i] = b[i] - a[i] * b[0];
        lastTreble = treble.value;
        lastMid = mid.value;
        lastBass = bass.value;
    }

    void forgetPositions() { lastTreble = lastMid = lastBass = -1.0f; }

    // Silences the stack and forgets the pot positions, so that the next
    // advance designs it anew.
    void restart()
    {
        clear();
        forgetPositions();
    }
    void clear() { s1 = s2 = s3 = 0.0; }

    double process (double x)
    {
        const double y = b[0] * x + s1;
        s1 = b[1] * x - a[1] * y + s2;
        s2 = b[2] * x - a[2] * y + s3;
        s3 = b[3] * x - a[3] * y;
        return y;
    }

    // process() with the output's share of the state taken apart, as
    // Biquad::step: a sample waits on one product and one sum of the last.
    double step (double x)
    {
        const double y = b[0] * x + s1;
        const double n1 = (k[1] * x + s2) - a[1] * s1;
        const double n2 = (k[2] * x + s3) - a[2] * s1;
        s3 = k[3] * x - a[3] * s1;
        s1 = n1;
        s2 = n2;
        return y;
    }
};

// Pot tapers shared by the stacks: treble and middle linear with a floor,
// bass on an exponential law.
inline float linearPot (float knob) { return std::max (knob / 10.0f, 0.001f); }
inline float bassPot (float knob) { return (float) std::exp (((double) knob / 10.0 - 1.0) * 3.4); }

} // namespace amp
