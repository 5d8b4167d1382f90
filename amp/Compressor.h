#pragma once

#include "amp/DbGain.h"
#include "amp/FastMath.h"

namespace amp
{

// Settings of a dB-domain gain computer: a soft-knee static curve (the knee
// lies wholly above the threshold) and one-pole attack/release coefficients,
// plus the smoothed gain change that the owner's per-sample loop advances.
// Used by the output limiter and as the sag or compressor stage of the amps.
struct Compressor
{
    double sampleRate = 48000.0;
    float thresholdDb = -24.0f;
    float kneeDb = 30.0f;     // 0 = hard knee
    float ratio = 12.0f;
    float attack = 0.003f;    // seconds
    float release = 0.25f;    // seconds
    float attackCoef = 0.0f;  // for a falling gain
    float releaseCoef = 0.0f; // for a rising gain
    float gainReductionDb = 0.0f;   // 0 or negative

    // Static curve: output level in dB for an input level in dB.
    float curve (float levelDb) const
    {
        const float T = thresholdDb, K = kneeDb, R = ratio;
        if (levelDb <= T)
            return levelDb;
        if (K > 0.0f && levelDb < T + K)
        {
            const float over = levelDb - T;
            return levelDb + (1.0f / R - 1.0f) * over * over / (2.0f * K);
        }
        return (levelDb - (T + K)) / R + (T + K) + K * (1.0f / R - 1.0f) * 0.5f;
    }

    void updateCoefs();

    // The reduction in dB that the static curve asks for at a linear level.
    float targetFor (float level) const
    {
        // The logarithm inline, so that a straight loop of the computer
        // overlaps its samples' logarithms.
        const float levelDb = level > 1.0e-6f ? 6.0205999f * (float) fastmath::log2 (level) : -120.0f;
        return curve (levelDb) - levelDb;
    }

    // targetFor (|x[i]|) into t[i] for n samples, four at a time in vector
    // registers where the processor has them, with the same result: a loop
    // of the computer then waits only on its smoothing.
    void targetsFor (const float* x, float* t, int n) const;

    // One smoothing step toward a target; returns the smoothed gain change in dB.
    float follow (float target)
    {
        const float coef = gainReductionDb > target ? attackCoef : releaseCoef;
        gainReductionDb = target + coef * (gainReductionDb - target);
        return gainReductionDb;
    }

    // One step of the gain computer for a linear level (|x|, or the larger of
    // both channels); returns the smoothed gain change in dB.
    float advance (float level) { return follow (targetFor (level)); }
};

} // namespace amp
