/*
 * Checks a second-order filter section in two ways: through the frequency response computed from
 * its coefficients, and through the samples it puts out. The response tests build a section from
 * type, corner, q, gain and rate, then evaluate its transfer function at chosen frequencies
 * against known values or an analog prototype. The sample tests run the section itself and watch
 * its two state variables, which carry over from one process() call to the next. Settings take
 * effect in the coefficients only once design() has run.
 */
#include "amp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace
{
    // Magnitude of a designed section at frequency f, from its coefficients.
    double magnitudeDb (const amp::Biquad& s, double f)
    {
        // z1 is one sample of delay at frequency f: at DC it is 1, and at half the rate the angle
        // is -pi, so it is -1.
        const auto z1 = std::polar (1.0, -2.0 * M_PI * f / s.sampleRate);
        const auto z2 = z1 * z1;
        const auto h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
        return 20.0 * std::log10 (std::abs (h));
    }

    // The type is a plain int so that tests can loop over numbers, including ones that name no
    // type.
    amp::Biquad designed (int type, double freq, double q, double gainDb, double rate = 48000.0)
    {
        amp::Biquad s;
        s.type = (amp::Biquad::Type) type;
        s.sampleRate = rate;
        s.freq = freq;
        s.q = q;
        s.gainDb = gainDb;
        s.design();
        return s;
    }
}

TEST (Biquad, UndesignedSectionPassesInputUnchanged)
{
    amp::Biquad s;
    // All the values go through one section, so a feedback or delay term left non-zero by default
    // would show up in a later sample.
    for (double x : { 0.0, 1.0, -0.37, 1.0e-9, 123.5 })
        EXPECT_EQ (s.process (x), x);
}

TEST (Biquad, ResponsesAtTheirReferencePoints)
{
    using B = amp::Biquad;
    struct Case { const char* what; int type; double freq, q, gainDb, probe, expectDb, tol; };
    const double nyq = 24000.0;
    // For the low-pass and high-pass q is the gain in dB at the corner: q 6 gives +6 dB there and
    // q -3 gives -3 dB. For the peak the centre gain is gainDb whatever q is.
    const Case cases[] = {
        { "low-pass, q 0: unity at DC",            B::LowPass, 1000, 0, 0, 0, 0.0, 1e-9 },
        { "low-pass, q 0: 0 dB at the corner",     B::LowPass, 1000, 0, 0, 1000, 0.0, 1e-9 },
        { "low-pass, q -3: Butterworth corner",    B::LowPass, 1000, -3, 0, 1000, -3.0, 1e-9 },
        { "low-pass, q +6: resonance at corner",   B::LowPass, 2000, 6, 0, 2000, 6.0, 1e-9 },
        { "low-pass: zero at Nyquist",             B::LowPass, 1000, -3, 0, nyq, -200.0, 1e6 },
        { "high-pass, q -3: Butterworth corner",   B::HighPass, 500, -3, 0, 500, -3.0, 1e-9 },
        { "high-pass: unity at Nyquist",           B::HighPass, 500, -3, 0, nyq, 0.0, 1e-9 },
        { "peak: full gain at its centre",         B::Peak, 800, 1.5, 9, 800, 9.0, 1e-9 },
        { "peak: cut at its centre",               B::Peak, 800, 0.7, -12, 800, -12.0, 1e-9 },
        { "peak: flat far below",                  B::Peak, 3000, 2, 9, 1, 0.0, 1e-3 },
        { "low shelf +6: DC",                      B::LowShelf, 200, 0, 6, 0, 6.0, 1e-9 },
        { "low shelf +6: Nyquist",                 B::LowShelf, 200, 0, 6, nyq, 0.0, 1e-9 },
        { "low shelf +6: half gain at corner",     B::LowShelf, 200, 0, 6, 200, 3.0, 1e-6 },
        { "high shelf +6: DC",                     B::HighShelf, 4000, 0, 6, 0, 0.0, 1e-9 },
        { "high shelf +6: Nyquist",                B::HighShelf, 4000, 0, 6, nyq, 6.0, 1e-9 },
        { "high shelf -10: Nyquist",               B::HighShelf, 4000, 0, -10, nyq, -10.0, 1e-9 },
    };
    for (const auto& c : cases)
    {
        const auto s = designed (c.type, c.freq, c.q, c.gainDb);
        const double got = magnitudeDb (s, c.probe);
        // An expected -200 marks a zero of the response. Rounding decides how deep the computed
        // null gets, so anything below -100 dB passes and tol is not consulted.
        if (c.expectDb <= -200.0)
            EXPECT_LT (got, -100.0) << c.what;
        else
            EXPECT_NEAR (got, c.expectDb, c.tol) << c.what;
    }
}

TEST (Biquad, PeakWithoutGainIsAPassThroughForAnyQ)
{
    for (double q : { 0.3, 1.0, 10.0 })
    {
        auto s = designed (amp::Biquad::Peak, 1234.0, q, 0.0);
        for (double f : { 10.0, 1234.0, 20000.0 })
            EXPECT_NEAR (magnitudeDb (s, f), 0.0, 1e-12) << "q " << q << " f " << f;
        EXPECT_NEAR (s.process (0.5), 0.5, 1e-15);
    }
}

TEST (Biquad, UnknownTypesDesignAPassThrough)
{
    for (int type : { 5, -1, 1000 })
    {
        // Starting from a real peak design means the second design() has to overwrite all five
        // coefficients; leaving the old ones in place would fail.
        auto s = designed (amp::Biquad::Peak, 300.0, 2.0, 6.0);
        s.type = (amp::Biquad::Type) type;
        s.design();
        EXPECT_EQ (s.b0, 1.0) << type;
        EXPECT_EQ (s.b1, 0.0) << type;
        EXPECT_EQ (s.b2, 0.0) << type;
        EXPECT_EQ (s.a1, 0.0) << type;
        EXPECT_EQ (s.a2, 0.0) << type;
    }
}

TEST (Biquad, CornersAboveNyquistAreHeldJustBelowIt)
{
    for (int type : { 0, 1, 2, 3, 4 })
    {
        // 30000 Hz lies above the 24000 Hz Nyquist frequency, and must give the same section as
        // 23976 Hz, which is 0.4995 of the rate.
        const auto high = designed (type, 30000.0, 0.7, 4.0);
        const auto limit = designed (type, 23976.0, 0.7, 4.0);
        EXPECT_NEAR (high.b0, limit.b0, 1e-9) << type;
        EXPECT_NEAR (high.b1, limit.b1, 1e-9) << type;
        EXPECT_NEAR (high.b2, limit.b2, 1e-9) << type;
        EXPECT_NEAR (high.a1, limit.a1, 1e-9) << type;
        EXPECT_NEAR (high.a2, limit.a2, 1e-9) << type;
        // and the section stays stable there
        EXPECT_LT (std::abs (high.a2), 1.0) << type;
    }
}

TEST (Biquad, MatchesTheDirectFormDifferenceEquationAndRedesignKeepsState)
{
    auto s = designed (amp::Biquad::Peak, 700.0, 0.9, 7.5, 96000.0);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 500; ++i)
    {
        const double x = dist (rng);
        // The reference keeps its own past inputs and outputs, so it has to be computed before
        // they are shifted below.
        const double ref = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        const double y = s.process (x);
        ASSERT_NEAR (y, ref, 1e-12) << "sample " << i;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
    }

    const double s1 = s.s1, s2 = s.s2;
    // With a zero state the comparison after the redesign would pass even if design() cleared it.
    ASSERT_NE (s1, 0.0);
    s.gainDb = -3.0;
    s.design();
    EXPECT_EQ (s.s1, s1);
    EXPECT_EQ (s.s2, s2);

    s.reset();
    EXPECT_EQ (s.s1, 0.0);
    EXPECT_EQ (s.s2, 0.0);
    EXPECT_EQ (s.gainDb, -3.0);
}

// A peaking section is the bilinear image of the analog prototype
// (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1), warped at its centre frequency;
// off the centre its response, and so its bandwidth, follows from q alone.
TEST (Biquad, PeakBandwidthFollowsTheAnalogPrototype)
{
    const struct { double freq, q, gainDb, rate; } cases[] = {
        { 800.0, 0.7, 9.0, 48000.0 }, { 800.0, 4.0, 9.0, 48000.0 }, { 2500.0, 1.5, -12.0, 96000.0 },
        { 120.0, 0.5, 6.0, 192000.0 }, { 6000.0, 2.0, -6.0, 44100.0 },
    };
    for (const auto& c : cases)
    {
        const auto s = designed (amp::Biquad::Peak, c.freq, c.q, c.gainDb, c.rate);
        // At the centre p is j, so p * p + 1 vanishes and h is A squared. For 9 dB, A is about
        // 1.679 and its square about 2.818, which is 9 dB again.
        const double A = std::pow (10.0, c.gainDb / 40.0);
        const double warp = std::tan (M_PI * c.freq / c.rate);
        // Ratio 1 would say nothing about bandwidth, since q cancels there.
        for (double ratio : { 0.25, 0.5, 0.8, 0.95, 1.1, 1.4, 2.0, 3.0 })
        {
            const double f = c.freq * ratio;
            if (f >= 0.45 * c.rate)
                continue;
            // Dividing by warp puts the section's centre at 1 on the prototype's frequency axis.
            const std::complex<double> p (0.0, std::tan (M_PI * f / c.rate) / warp);
            const auto h = (p * p + p * (A / c.q) + 1.0) / (p * p + p / (A * c.q) + 1.0);
            EXPECT_NEAR (magnitudeDb (s, f), 20.0 * std::log10 (std::abs (h)), 1e-6)
                << c.freq << " Hz q " << c.q << " at " << f << " Hz";
        }
    }
}
