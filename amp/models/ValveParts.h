#pragma once

#include "amp/Biquad.h"
#include "amp/FastMath.h"
#include "amp/Glide.h"
#include "amp/Valve.h"

#include <cmath>

namespace amp
{

// Small helpers shared by the amplifiers' stage loops.

// One section on a float signal: the section runs in double, the result is stored as float.
inline float run (Biquad& s, float x) { return (float) s.step ((double) x); }

inline void designSection (Biquad& s, Biquad::Type type, double rate, double freq, double q, double gainDb = 0.0)
{
    s.type = type;
    s.sampleRate = rate;
    s.freq = freq;
    s.q = q;
    s.gainDb = gainDb;
    s.design();
}

// A preamp triode of the clean and vintage circuits: grid current charges
// its coupling capacitor at a quarter of the full rate, and the bias it
// leaves sags no lower than -0.8.
inline float vintageTriode (BiasShift& stage, float drive) { return stage.process (drive, 0.25f, -0.79999995f); }
// vintageTriode() over a run of drives in place.
inline void vintageTriodeRun (BiasShift& stage, float* x, int n) { stage.run (x, n, 0.25f, -0.79999995f); }
// vintageTriodeRun() on the drives drive (i), the outputs into x (BiasShift::runFrom).
template <typename Drive>
inline void vintageTriodeRunFrom (BiasShift& stage, float* x, int n, Drive&& drive)
{
    stage.runFrom (x, n, 0.25f, -0.79999995f, drive);
}

// Two vintage triodes side by side on their drives (BiasShift::runTwo).
template <typename Drives>
inline void vintageTriodesRunFrom (BiasShift& first, float* xp, BiasShift& second, float* xq, int n, Drives&& drives)
{
    BiasShift::runTwo (first, xp, second, xq, n, 0.25f, -0.79999995f, drives);
}

// fastmath::tanh (k x) / k over a run in place, the same values, several at once.
inline void softClipRun (float* x, int n, float k)
{
    for (int i = 0; i < n; ++i)
        x[i] = fastmath::tanhInLoop (k * x[i]) / k;
}

// A section that passes its input on as it is: designed flat (a shelf or a
// peak at 0 dB gives b0 = 1 and k1 = k2 = 0 exactly) and with nothing held.
// On a finite input it keeps nothing, and its output is the input plus a
// zero, which may only turn a -0 into a 0: a stage may leave it out.
inline bool passesItsInput (const Biquad& s)
{
    return s.b0 == 1.0 && s.k1 == 0.0 && s.k2 == 0.0 && s.s1 == 0.0 && s.s2 == 0.0;
}

// Sections in series over a run, in one loop. Each section's recursion
// waits only for its own last output, so the sections of one loop overlap.
template <typename... Sections>
inline void runSections (float* x, int n, Sections&... inSeries)
{
    for (int i = 0; i < n; ++i)
    {
        float v = x[i];
        ((v = run (inSeries, v)), ...);
        x[i] = v;
    }
}

// x[i] *= g.step() over a run. A glide at rest multiplies by its value
// without the per-sample recursion, which would otherwise set the pace of
// the whole loop; the result is the same to the bit.
inline void applyGlide (Glide& g, float* x, int n)
{
    if (g.value == g.target)
    {
        const float v = g.value;
        for (int i = 0; i < n; ++i)
            x[i] *= v;
        return;
    }
    for (int i = 0; i < n; ++i)
        x[i] *= g.step();
}

// Redesigns a section only when its glided gain moved.
inline void followGain (Biquad& s, float gainDb)
{
    if ((double) gainDb != s.gainDb)
    {
        s.gainDb = gainDb;
        s.design();
    }
}

inline void followFreq (Biquad& s, float freq)
{
    if ((double) freq != s.freq)
    {
        s.freq = freq;
        s.design();
    }
}

} // namespace amp
