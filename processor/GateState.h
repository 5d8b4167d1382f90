#pragma once

#include <cmath>

// Noise gate of one channel: a peak envelope with a hold time, driving a
// one-pole gain that opens fast and closes slowly.
struct GateState
{
    double rate = 48000.0;
    bool enabled = false;
    float threshold = 0.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float envelopeDecay = 0.0f;
    int holdCounter = 0;
    int holdSamples = 2400;

    // The times at `sampleRate`; the gate starts open.
    void prepare (double sampleRate);

    // Open, with no envelope and no hold left; the times stay.
    void reset() noexcept
    {
        envelope = 0.0f;
        gain = 1.0f;
        holdCounter = 0;
    }

    // One sample through the gate (whether it is on is the caller's).
    float process (float x) noexcept
    {
        envelope = std::abs (x) > envelope ? std::abs (x) : envelope * envelopeDecay;
        float target = 0.0f;
        if (envelope > threshold)
        {
            holdCounter = holdSamples;
            target = 1.0f;
        }
        else if (holdCounter > 0)
        {
            holdCounter -= 1;
            target = 1.0f;
        }
        const float c = target > gain ? attackCoef : releaseCoef;
        gain = target + (gain - target) * c;
        return x * gain;
    }
};
