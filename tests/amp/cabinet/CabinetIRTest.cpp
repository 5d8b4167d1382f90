/*
 * Checks the generated cabinet impulse responses against the sample-by-sample cabinet filter chain
 * and against the reflections they should contain. The chain is fed a unit impulse, both results
 * are turned into power spectra of equal size, and these are compared as overall loudness, as
 * third-octave bands and as single bins. Separate checks cover length, repeatability, decay and,
 * by way of the cepstrum, the time and sign of a reflection. The spectra need a power-of-two size,
 * which four times the response length provides.
 */
#include "amp/cabinet/CabinetIR.h"
#include "amp/cabinet/Cabinet.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Power spectrum (bins 0..n/2) of a response zero-padded to n.
std::vector<double> powerSpectrum (const std::vector<float>& h, int n)
{
    // The FFT takes the order, not the size: 4096 gives 12. n must therefore be a power of two, or
    // the rounded order would not match the buffers.
    juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));
    std::vector<std::complex<float>> in ((size_t) n), out ((size_t) n);
    for (size_t i = 0; i < h.size() && i < (size_t) n; ++i)
        in[i] = h[i];
    fft.perform (in.data(), out.data(), false);
    std::vector<double> p ((size_t) n / 2 + 1);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm (std::complex<double> (out[k]));
    return p;
}

std::vector<float> chainImpulse (int type, double rate, int n)
{
    amp::Cabinet cab;
    cab.prepare (rate);
    cab.setType (type);
    std::vector<float> h ((size_t) n);
    // A single 1 followed by zeros makes the chain play its own impulse response, cut off after n
    // samples.
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = cab.process (i == 0 ? 1.0f : 0.0f);
    return h;
}

// Power in dB averaged over a third of an octave around f.
double bandDb (const std::vector<double>& p, double f, double rate, int n)
{
    // The lower edge is rounded down and the upper one up, so a narrow band still holds several
    // bins. For 150 Hz at 48 kHz and n = 4096 the edges are 11.4 and 14.4, giving bins 11 to 15.
    const int lo = (int) (f / std::pow (2.0, 1.0 / 6.0) * n / rate);
    const int hi = (int) std::ceil (f * std::pow (2.0, 1.0 / 6.0) * n / rate);
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += p[(size_t) k];
    return 10.0 * std::log10 (sum / (hi - lo + 1));
}

double weightedPower (const std::vector<double>& p, double rate, int n)
{
    double sum = 0.0;
    for (size_t k = 1; k < p.size(); ++k)
    {
        const double f = (double) k * rate / n;
        // Dividing by f gives every octave the same weight, since bins are evenly spaced in Hz and
        // higher octaves hold more of them. Starting at bin 1 keeps f above 0.
        if (f >= 150.0 && f <= 5000.0)
            sum += p[k] / f;
    }
    return sum;
}
} // namespace

TEST (CabinetIR, LengthIsTwentyMillisecondsRoundedUpToAPowerOfTwo)
{
    struct Case { double rate; size_t length; };
    // 20 ms at 48 kHz is 960 samples, which becomes 1024; at 192 kHz it is 3840, which becomes
    // 4096.
    const Case cases[] { { 44100, 1024 }, { 48000, 1024 }, { 88200, 2048 }, { 96000, 2048 }, { 176400, 4096 }, { 192000, 4096 } };
    for (const auto& c : cases)
        EXPECT_EQ (amp::makeCabinetIR (4, c.rate).size(), c.length) << c.rate;
}

TEST (CabinetIR, SameIndexAndRateGiveTheSameResponse)
{
    // Vectors are compared value by value without tolerance, so any varying input, such as a
    // random seed that changes between calls, would show. The second check makes sure the index
    // matters at all.
    EXPECT_EQ (amp::makeCabinetIR (7, 48000.0), amp::makeCabinetIR (7, 48000.0));
    EXPECT_NE (amp::makeCabinetIR (4, 48000.0), amp::makeCabinetIR (5, 48000.0));
}

TEST (CabinetIR, FollowsTheChainsLevelAndSmoothedBalance)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int type = 0; type < amp::Cab::numBuiltIn; ++type)
        {
            SCOPED_TRACE (testing::Message() << "cabinet " << type << " at " << rate);
            const auto h = amp::makeCabinetIR (type, rate);
            // The length doubles with the rate, so bins are 11.7 Hz apart at both rates and the
            // bands average alike.
            const int n = 4 * (int) h.size();
            for (float s : h)
                ASSERT_TRUE (std::isfinite (s));

            const auto ir = powerSpectrum (h, n);
            const auto chain = powerSpectrum (chainImpulse (type, rate, n), n);

            // The loudness over the guitar's range is the chain's.
            EXPECT_NEAR (weightedPower (ir, rate, n) / weightedPower (chain, rate, n), 1.0, 1e-4);

            // The third-octave balance is the chain's, within the resonances.
            for (double f = 150.0; f <= 5000.0; f *= std::pow (2.0, 1.0 / 3.0))
                EXPECT_NEAR (bandDb (ir, f, rate, n), bandDb (chain, f, rate, n), 0.75) << f << " Hz";
        }
}

TEST (CabinetIR, ResonancesAddDetailToSingleBins)
{
    const double rate = 48000.0;
    const auto h = amp::makeCabinetIR (4, rate);
    const int n = 4 * (int) h.size();
    const auto ir = powerSpectrum (h, n);
    const auto chain = powerSpectrum (chainImpulse (4, rate, n), n);
    double largest = 0.0;
    // Here single bins are compared, not band averages. Some bin between 1.3 and 6 kHz must differ
    // from the chain by more than 1.5 dB, or the added detail is missing, but none by 8 dB or
    // more.
    for (int k = (int) (1300.0 * n / rate); k <= (int) (6000.0 * n / rate); ++k)
        largest = std::max (largest, std::fabs (10.0 * std::log10 (ir[(size_t) k] / chain[(size_t) k])));
    EXPECT_GT (largest, 1.5);
    EXPECT_LT (largest, 8.0);
}

TEST (CabinetIR, IsFrontLoadedAndFadesToSilence)
{
    for (int type = 0; type < amp::Cab::numBuiltIn; ++type)
    {
        SCOPED_TRACE (type);
        const auto h = amp::makeCabinetIR (type, 48000.0);
        double total = 0.0, early = 0.0, peak = 0.0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            total += (double) h[i] * h[i];
            if (i < 48) // 1 ms
                early += (double) h[i] * h[i];
            peak = std::max (peak, (double) std::fabs (h[i]));
        }
        // Minimum phase puts most of the energy at the very start.
        EXPECT_GT (early / total, 0.9);
        // The last sample must be 80 dB below the peak, so cutting the response there leaves no
        // audible step.
        EXPECT_LT (std::fabs (h.back()), 1e-4 * peak);
    }
}

namespace
{
// Real cepstrum of a response zero-padded to n, in double precision.
std::vector<double> realCepstrum (const std::vector<float>& h, int n)
{
    // Radix-2 transform in place; the size must be a power of two.
    const auto fft = [] (std::vector<std::complex<double>>& a, bool inverse)
    {
        const size_t size = a.size();
        // Puts the values in bit-reversed order, with j counting in reversed bits: for size 8 it
        // runs 4, 2, 6, 1 and so on. Swapping only when i < j exchanges each pair once; without
        // that test the second swap would undo the first.
        for (size_t i = 1, j = 0; i < size; ++i)
        {
            size_t bit = size >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= size; len <<= 1)
        {
            const double angle = 2.0 * M_PI / (double) len * (inverse ? 1.0 : -1.0);
            const std::complex<double> step (std::cos (angle), std::sin (angle));
            for (size_t i = 0; i < size; i += len)
            {
                std::complex<double> w (1.0);
                for (size_t j = 0; j < len / 2; ++j, w *= step)
                {
                    const auto u = a[i + j], v = a[i + j + len / 2] * w;
                    a[i + j] = u + v;
                    a[i + j + len / 2] = u - v;
                }
            }
        }
        // The forward pass is unscaled, so the inverse divides by the size to bring back the
        // original values.
        if (inverse)
            for (auto& x : a)
                x /= (double) size;
    };
    std::vector<std::complex<double>> a ((size_t) n);
    // The response must not be longer than n, as nothing cuts it here.
    for (size_t i = 0; i < h.size(); ++i)
        a[i] = h[i];
    fft (a, false);
    // Only the magnitude enters, and the lower limit keeps the logarithm finite for an empty bin.
    for (auto& x : a)
        x = std::log (std::max (std::abs (x), 1e-12));
    fft (a, true);
    std::vector<double> c ((size_t) n);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = a[i].real();
    return c;
}
} // namespace

// A reflection of gain g, low-passed by a one-pole of coefficient a and
// delayed by D samples, multiplies the spectrum by 1 + g L(w) e^(-jwD); its
// real cepstrum then steps by g (1 - a) a^k / 2 from quefrency D on. The step
// over four quefrencies either side of D must have the reflection's sign and
// at least 40 % of its size (what the cabinet's own cepstrum leaves there).
TEST (CabinetIR, SecondReflectionArrivesOnTimeWithItsSign)
{
    const struct { int cabinet; double delayMs, gain, lowPassHz; } cases[] = {
        { 0, 3.2, -0.09, 1200 }, { 1, 3.6, -0.08, 1200 }, { 2, 3.4, -0.07, 1200 }, { 3, 0.8, 0.2, 1500 },
        { 4, 1.0, 0.22, 1500 }, { 5, 1.0, 0.2, 1500 }, { 6, 0.9, 0.2, 800 }, { 7, 1.0, 0.2, 1100 },
        { 8, 0.8, 0.18, 1000 }, { 9, 1.0, 0.2, 900 }, { 10, 1.1, 0.18, 700 },
    };
    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        // Padding 1024 samples to 8192 gives the cepstrum room, so less of its tail wraps round
        // onto the quefrencies read below.
        const auto cepstrum = realCepstrum (amp::makeCabinetIR (c.cabinet, rate), 8192);
        const int d = (int) (c.delayMs * 0.001 * rate);
        double step = 0.0;
        for (int k = 0; k < 4; ++k)
            step += cepstrum[(size_t) (d + k)] - cepstrum[(size_t) (d - 1 - k)];
        const double a = std::exp (-2.0 * M_PI * c.lowPassHz / rate);
        // Sum of the four steps g (1 - a) a^k / 2 for k = 0 to 3. For cabinet 0, a is 0.855 and
        // a^4 is 0.533, so a gain of -0.09 gives about -0.021.
        const double expected = 0.5 * c.gain * (1.0 - std::pow (a, 4.0));
        // Dividing by the expected value tests sign and size together: a reflection of the wrong
        // sign gives a negative ratio and fails for positive and negative gains alike.
        EXPECT_GT (step / expected, 0.4) << "cabinet " << c.cabinet << ": step " << step << ", expected " << expected;
        EXPECT_LT (step / expected, 1.6) << "cabinet " << c.cabinet << ": step " << step << ", expected " << expected;
    }
}
