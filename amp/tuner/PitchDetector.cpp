#include "amp/tuner/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace amp
{

PitchDetector::Result PitchDetector::yin (const float* data, int n, double sampleRate, float minHz, float maxHz)
{
    const int maxLag = std::min (n / 2, (int) (sampleRate / minHz) + 2);
    const int window = n - maxLag;
    if (window <= 63)
        return {};
    const int minLag = std::max (2, (int) (sampleRate / maxHz));
    if (maxLag <= minLag)
        return {};

    double energy = 0.0;
    for (int i = 0; i < window; ++i)
        energy += (double) data[i] * (double) data[i];
    if (std::sqrt (energy / window) < 0.002)
        return {};

    work.assign ((size_t) maxLag + 1, 0.0f);

    // Difference function: single-precision differences summed in double, in
    // four independent lanes so that the compiler can vectorise the sum.
    for (int t = 1; t <= maxLag; ++t)
    {
        const float* shifted = data + t;
        double lanes[4] {};
        int i = 0;
        for (; i + 4 <= window; i += 4)
            for (int l = 0; l < 4; ++l)
            {
                const float d = data[i + l] - shifted[i + l];
                lanes[l] += (double) d * (double) d;
            }
        double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        for (; i < window; ++i)
        {
            const float d = data[i] - shifted[i];
            sum += (double) d * (double) d;
        }
        work[(size_t) t] = (float) sum;
    }

    // Cumulative mean normalisation.
    work[0] = 1.0f;
    double running = 0.0;
    for (int t = 1; t <= maxLag; ++t)
    {
        running += work[(size_t) t];
        work[(size_t) t] = running > 0.0 ? (float) ((double) ((float) t * work[(size_t) t]) / running) : 1.0f;
    }

    int t = minLag;
    while (t <= maxLag && ! (work[(size_t) t] < 0.15f))
        ++t;
    if (t > maxLag)
        return {};

    double period = t;
    float minimum = work[(size_t) t];
    if (t < maxLag)
    {
        while (t < maxLag && work[(size_t) t + 1] < work[(size_t) t])
            ++t;
        minimum = work[(size_t) t];
        period = t;
        if (t < maxLag)
        {
            const float a = work[(size_t) t - 1], b = work[(size_t) t + 1];
            const float den = a - 2.0f * minimum + b;
            if (std::fabs (den) > 1e-12f)
                period += 0.5 * (double) (a - b) / (double) den;
        }
    }

    Result r;
    r.hz = (float) (sampleRate / period);
    r.confidence = std::clamp (1.0f - minimum, 0.0f, 1.0f);
    return r;
}

void PitchDetector::noteFor (float hz, float a4, std::string& name, int& octave, float& cents)
{
    static const char* const names[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const double m = 69.0 + 12.0 * (double) std::log2 (hz / a4);
    const int k = (int) std::round (m); // halves away from zero
    cents = (float) ((m - k) * 100.0);
    name = names[((k % 12) + 12) % 12];
    octave = k / 12 - 1;
}

} // namespace amp
