/*
 * Estimates the pitch of a sample block by the YIN method and turns frequencies into note names.
 * The yin method has difference fill work through an FFT, then normalises work in place and
 * searches it for the first deep dip, whose lag is the period. The spectra, work and the Hann
 * window are kept between calls as shared scratch, so one detector cannot serve two threads at
 * once.
 */
#include "amp/tuner/PitchDetector.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace amp
{
struct PitchDetector::Correlator
{
    Eigen::FFT<double> fft;
    std::vector<double> head, whole, correlation, energy;
    std::vector<std::complex<double>> headSpectrum, wholeSpectrum;

    // Real input then yields only size / 2 + 1 bins, which is all the product loop in difference
    // visits; the inverse recovers the even size from that count.
    Correlator() { fft.SetFlag (Eigen::FFT<double>::HalfSpectrum); }
};

PitchDetector::PitchDetector() : correlator (std::make_unique<Correlator>()) {}

PitchDetector::~PitchDetector() = default;

void PitchDetector::difference (const float* data, int window, int maxLag)
{
    // d(t) = e(0) + e(t) - 2 r(t), with e(t) the energy of the window moved by
    // t and r(t) the correlation of the first window with the data moved by t.
    // The circular correlation of size >= window + maxLag has no wrapped terms
    // for lags 0 .. maxLag.
    auto& c = *correlator;
    const int n = window + maxLag;
    int size = 64;
    while (size < n)
        size *= 2;

    c.head.assign ((size_t) size, 0.0);
    c.whole.assign ((size_t) size, 0.0);
    // Running sums of squares: the energy of the window at lag t is one subtraction, energy[t +
    // window] - energy[t].
    c.energy.assign ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double x = data[i];
        c.whole[(size_t) i] = x;
        if (i < window)
            c.head[(size_t) i] = x;
        c.energy[(size_t) i + 1] = c.energy[(size_t) i] + x * x;
    }
    c.fft.fwd (c.headSpectrum, c.head);
    c.fft.fwd (c.wholeSpectrum, c.whole);
    for (size_t k = 0; k < c.headSpectrum.size(); ++k)
        c.wholeSpectrum[k] *= std::conj (c.headSpectrum[k]);
    c.fft.inv (c.correlation, c.wholeSpectrum);

    work.resize ((size_t) maxLag + 1);
    const double e0 = c.energy[(size_t) window];
    for (int t = 0; t <= maxLag; ++t)
    {
        const double et = c.energy[(size_t) (t + window)] - c.energy[(size_t) t];
        // Rounding can push a near-perfect match slightly below zero, hence the floor.
        work[(size_t) t] = (float) std::max (0.0, e0 + et - 2.0 * c.correlation[(size_t) t]);
    }
}

PitchDetector::Result PitchDetector::yin (const float* data, int n, double sampleRate, float minHz, float maxHz)
{
    // At 48000 Hz with minHz 40 this is 1202, so the dip at lag 1200 still has a right neighbour
    // for the parabola. The cap of n / 2 keeps the window at least half the block.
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

    difference (data, window, maxLag);

    // Cumulative mean normalisation.
    work[0] = 1.0f;
    double running = 0.0;
    for (int t = 1; t <= maxLag; ++t)
    {
        running += work[(size_t) t];
        // Differences 4, 2, 0 become 1, 0.67, 0: short lags start near 1 and cannot pass for a
        // dip. A zero sum, as from a constant signal, gives 1, meaning no pitch.
        work[(size_t) t] = running > 0.0 ? (float) ((double) ((float) t * work[(size_t) t]) / running) : 1.0f;
    }

    // The first dip is taken, not the deepest, because multiples of the period dip about as low
    // and would read an octave or more down.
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
            // Vertex of the parabola through three points: 0.10, 0.04, 0.06 shift the period by
            // 0.5 * 0.04 / 0.08 = 0.25 samples.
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

// Amplitude of the fundamental relative to the strongest of up to eight harmonics: 1 when it
// leads, 0.5 at a quarter of the strongest power, 0 for unusable input or silence.
float PitchDetector::fundamentalShare (const float* data, int n, double sampleRate, float hz)
{
    if (n < 2 || ! (hz > 0.0f) || ! (sampleRate > 0.0))
        return 0.0f;
    if ((int) hann.size() != n)
    {
        hann.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            hann[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1)));
    }

    // One Goertzel bin per harmonic.
    double fundamental = 0.0, strongest = 0.0;
    for (int k = 1; k <= 8 && k * (double) hz < 0.45 * sampleRate; ++k)
    {
        const double coefficient = 2.0 * std::cos (2.0 * M_PI * k * hz / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s = (double) (data[i] * hann[(size_t) i]) + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = std::max (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
        if (k == 1)
            fundamental = power;
        strongest = std::max (strongest, power);
    }
    return strongest > 0.0 ? (float) std::sqrt (fundamental / strongest) : 0.0f;
}

} // namespace amp
