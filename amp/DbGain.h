#pragma once

#include <cmath>

namespace amp
{

// The linear gain of a level in dB that moves by small steps from one sample
// to the next (a sag or a gain computer's smoothed reduction): each step
// multiplies the last gain by the exponential of the change, a short series
// that is exact to double precision for steps below a tenth of a dB, instead
// of a power function per sample. A larger step, and every 256th, is taken
// exactly, so that rounding cannot pile up.
struct DbGain
{
    float db = 0.0f;
    double gain = 1.0;
    int sinceExact = 0;

    void reset (float startDb) noexcept
    {
        db = startDb;
        gain = exactGain (startDb);
        sinceExact = 0;
    }

    static constexpr double nepersPerDb = 0.11512925464970228; // ln 10 / 20

    float operator() (float newDb) noexcept
    {
        const double d = ((double) newDb - (double) db) * nepersPerDb;
        db = newDb;
        if (takesExactly (d))
            gain = exactGain (newDb);
        else
            gain *= smallStepFactor (d);
        return (float) gain;
    }

    // Every this many steps one is taken exactly, whatever its size.
    static constexpr int exactEvery = 256;

    static double exactGain (float levelDb) noexcept { return std::pow (10.0, (double) levelDb * 0.05); }

    // Counts a step of d nepers; true when it is to be taken exactly.
    bool takesExactly (double d) noexcept
    {
        if (++sinceExact >= exactEvery || ! isSmallStep (d))
        {
            sinceExact = 0;
            return true;
        }
        return false;
    }

    // A run of m levels that step by stepDb per sample from startDb: the
    // first as one call would give it, every other the last times the one
    // factor of the step.
    void ramp (float startDb, float stepDb, float* out, int m) noexcept
    {
        if (m < 1)
            return;
        out[0] = (*this) (startDb);
        if (m < 2)
            return;
        const double d = (double) stepDb * nepersPerDb;
        const double factor = isSmallStep (d) ? smallStepFactor (d) : std::exp (d);
        double g = gain;
        for (int i = 1; i < m; ++i)
            out[i] = (float) (g *= factor);
        gain = g;
        db = startDb + stepDb * (float) (m - 1);
        sinceExact += m - 1;
    }

    static bool isSmallStep (double nepers) noexcept { return std::abs (nepers) < 0.0115; }

    // e^d for a step below a tenth of a dB. The series in pairs of terms, so
    // that a sag whose next sample waits for this gain waits for three
    // products instead of six.
    static double smallStepFactor (double d) noexcept
    {
        const double d2 = d * d;
        return (1.0 + d) + d2 * ((0.5 + d * (1.0 / 6.0)) + d2 * (1.0 / 24.0 + d * (1.0 / 120.0)));
    }
};

// 20 log10 (level) through the base-2 logarithm, which the maths library
// computes faster; the two differ by a few units of the last place.
inline float levelToDb (float level) noexcept
{
    return 6.0205999f * std::log2 (level);
}

} // namespace amp
