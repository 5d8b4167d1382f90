#pragma once

#include "amp/Biquad.h"
#include "amp/Compressor.h"
#include "amp/DbGain.h"
#include "amp/Glide.h"

#include <cmath>

namespace amp
{

// Small helpers shared by the valve amplifiers' per-sample chains.

// One section on a float signal: the section runs in double, the result is stored as float.
inline float run (Biquad& s, float x) { return (float) s.process ((double) x); }

inline void designSection (Biquad& s, Biquad::Type type, double rate, double freq, double q, double gainDb = 0.0)
{
    s.type = type;
    s.sampleRate = rate;
    s.freq = freq;
    s.q = q;
    s.gainDb = gainDb;
    s.design();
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

// Power-supply sag: the gain computer at the power-amp input sets the gain
// into the power stage and, smoothed over 80 ms, how far the supply sags.
// Returns the gain g for this sample.
inline float sagStep (Compressor& comp, float e, float makeupDb, float& sagDb, float sagCoef, float sagDepth)
{
    comp.advance (std::abs (e));
    const float g = std::pow (10.0f, (comp.gainReductionDb + makeupDb) * 0.05f);
    sagDb = sagCoef * sagDb + (1.0f - sagCoef) * comp.gainReductionDb * sagDepth;
    return g;
}

// The same step with the gain followed from the last sample's.
inline float sagStep (Compressor& comp, float e, float makeupDb, float& sagDb, float sagCoef, float sagDepth,
                      DbGain& gain)
{
    comp.advance (std::abs (e));
    const float g = gain (comp.gainReductionDb + makeupDb);
    sagDb = sagCoef * sagDb + (1.0f - sagCoef) * comp.gainReductionDb * sagDepth;
    return g;
}

inline void setupSag (Compressor& comp, double rate, float threshold, float knee, float ratio, float attack, float release)
{
    comp.sampleRate = rate;
    comp.thresholdDb = threshold;
    comp.kneeDb = knee;
    comp.ratio = ratio;
    comp.attack = attack;
    comp.release = release;
    comp.updateCoefs();
    comp.gainReductionDb = 0.0f;
}

} // namespace amp
