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
    for (int i = 0; i < n; ++i)
        h[(size_t) i] = cab.process (i == 0 ? 1.0f : 0.0f);
    return h;
}

// Power in dB averaged over a third of an octave around f.
double bandDb (const std::vector<double>& p, double f, double rate, int n)
{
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
        if (f >= 150.0 && f <= 5000.0)
            sum += p[k] / f;
    }
    return sum;
}
} // namespace

TEST (CabinetIR, LengthIsTwentyMillisecondsRoundedUpToAPowerOfTwo)
{
    struct Case { double rate; size_t length; };
    const Case cases[] { { 44100, 1024 }, { 48000, 1024 }, { 88200, 2048 }, { 96000, 2048 }, { 176400, 4096 }, { 192000, 4096 } };
    for (const auto& c : cases)
        EXPECT_EQ (amp::makeCabinetIR (4, c.rate).size(), c.length) << c.rate;
}

TEST (CabinetIR, SameIndexAndRateGiveTheSameResponse)
{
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
        EXPECT_LT (std::fabs (h.back()), 1e-4 * peak);
    }
}
