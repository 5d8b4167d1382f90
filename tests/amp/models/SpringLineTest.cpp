// The spring reverb tank: line lengths at every oversampled rate, the
// dispersion of each spring, and the timing of the decimated wet signal.
#include "amp/SpringLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Group delay in samples of an impulse response at a normalised frequency.
double groupDelay (const std::vector<float>& h, double omega)
{
    std::complex<double> H, nH;
    for (size_t n = 0; n < h.size(); ++n)
    {
        const auto e = std::polar (1.0, -omega * (double) n);
        H += (double) h[n] * e;
        nH += (double) n * (double) h[n] * e;
    }
    return (nH / H).real();
}
} // namespace

TEST (SpringReverb, LinesKeepTheirTravelTimeAtEveryOversampledRate)
{
    struct Case { double rate; int decim; double tankRate; int sizes[3]; };
    const Case cases[] = {
        { 48000.0, 1, 48000.0, { 1589, 1868, 2098 } },
        { 96000.0, 2, 48000.0, { 1589, 1868, 2098 } },
        { 192000.0, 4, 48000.0, { 1589, 1868, 2098 } },
        { 88200.0, 2, 44100.0, { 1460, 1716, 1928 } },
        { 176400.0, 4, 44100.0, { 1460, 1716, 1928 } },
    };
    for (const auto& c : cases)
    {
        amp::SpringReverb r;
        r.prepare (c.rate);
        EXPECT_EQ (r.reverbDecim, c.decim) << c.rate;
        EXPECT_DOUBLE_EQ (r.reverbRate, c.tankRate) << c.rate;
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ ((int) r.reverbLines[(size_t) j].buffer.size(), c.sizes[j]) << c.rate << " line " << j;
            EXPECT_DOUBLE_EQ (r.reverbLines[(size_t) j].damping.freq, 4200.0 - 500.0 * j);
            EXPECT_DOUBLE_EQ (r.reverbLines[(size_t) j].damping.sampleRate, c.tankRate);
        }
    }
}

TEST (SpringLine, EchoReturnsAfterExactlyTheLineLength)
{
    amp::SpringLine line;
    line.prepare (48000.0, 0.0389, 3700.0);
    const int L = (int) line.buffer.size();
    ASSERT_EQ (L, 1868);

    std::vector<float> out;
    for (int k = 0; k < 2 * L; ++k)
        out.push_back (line.tick (k == 0 ? 1.0f : 0.0f));
    for (int k = 0; k < L; ++k)
        ASSERT_EQ (out[(size_t) k], 0.0f) << "tick " << k;
    EXPECT_NE (out[(size_t) L], 0.0f);
}

TEST (SpringLine, LowFrequenciesTravelSlowerThanHighOnes)
{
    // The all-pass chain keeps the level of every frequency but delays the
    // lows by about 113 samples and the highs far less: the spring's chirp.
    const double rate = 48000.0;
    amp::SpringLine line;
    line.prepare (rate, 0.0331, 4200.0);
    const int L = (int) line.buffer.size();

    std::vector<float> echo;
    for (int k = 0; k < 2 * L; ++k)
    {
        const float y = line.tick (k == 0 ? 1.0f : 0.0f);
        if (k >= L)
            echo.push_back (y);
    }

    struct Case { double hz; double lo, hi; };
    const Case cases[] = { { 100.0, 110.0, 118.0 }, { 400.0, 105.0, 114.0 }, { 4000.0, 44.0, 56.0 }, { 10000.0, 12.0, 30.0 } };
    double previous = 1.0e9;
    for (const auto& c : cases)
    {
        const double tau = groupDelay (echo, 2.0 * M_PI * c.hz / rate);
        EXPECT_GT (tau, c.lo) << c.hz << " Hz";
        EXPECT_LT (tau, c.hi) << c.hz << " Hz";
        EXPECT_LT (tau, previous) << "delay falls with frequency";
        previous = tau;
    }

    // Below the damping corner the echo keeps the feedback level.
    std::complex<double> H;
    const double omega = 2.0 * M_PI * 300.0 / rate;
    for (size_t n = 0; n < echo.size(); ++n)
        H += (double) echo[n] * std::polar (1.0, -omega * (double) n);
    EXPECT_NEAR (std::abs (H), 0.78, 0.01);
}

TEST (SpringLine, ClearSilencesButKeepsThePosition)
{
    amp::SpringLine line;
    line.prepare (48000.0, 0.0437, 3200.0);
    for (int k = 0; k < 3000; ++k)
        line.tick (std::sin (0.1f * (float) k));
    const int position = line.writeIndex;
    line.clear();
    EXPECT_EQ (line.writeIndex, position);
    for (int k = 0; k < 5000; ++k)
        ASSERT_EQ (line.tick (0.0f), 0.0f);
}

TEST (SpringReverb, WetSignalLagsOneTankStepBehindTheShortestSpring)
{
    // At 96 kHz the tank steps every second sample. An impulse enters at the
    // first step; the shortest spring returns it 1589 steps later, and the
    // interpolated wet signal starts to rise one step after that.
    amp::SpringReverb r;
    r.prepare (96000.0);
    const int firstWet = 2 * (1589 + 1);
    std::vector<float> wet;
    float tankOutput = 0.0f;
    for (int i = 0; i <= firstWet; ++i)
    {
        wet.push_back (r.process (i == 0 ? 1.0f : 0.0f));
        tankOutput = r.reverbNext;
    }
    for (int i = 0; i < firstWet; ++i)
        ASSERT_EQ (wet[(size_t) i], 0.0f) << i;
    EXPECT_NE (wet[(size_t) firstWet], 0.0f);
    // halfway between two tank outputs
    EXPECT_FLOAT_EQ (wet[(size_t) firstWet], 0.5f * tankOutput);

    r.reset();
    EXPECT_EQ (r.reverbCount, 0);
    EXPECT_EQ (r.reverbPrev, 0.0f);
    EXPECT_EQ (r.reverbNext, 0.0f);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (r.process (0.0f), 0.0f);
}

namespace
{
// The tank stepped one sample at a time through three SpringLines, as the
// block form must reproduce to the bit.
struct SampleTank
{
    amp::SpringReverb shape;   // the sizes and filters, never stepped itself
    std::array<amp::SpringLine, 3> lines;
    amp::Biquad inHp, outHp, outLp;
    int count = 0;
    float sum = 0.0f, prev = 0.0f, next = 0.0f;

    explicit SampleTank (double rate)
    {
        shape.prepare (rate);
        lines = shape.reverbLines;
        inHp = shape.reverbInHp;
        outHp = shape.reverbOutHp;
        outLp = shape.reverbOutLp;
    }

    float process (float dry)
    {
        const int decim = shape.reverbDecim;
        sum += dry;
        if (++count >= decim)
        {
            prev = next;
            const float in = (float) inHp.process (sum / (float) decim);
            float acc = 0.0f;
            for (auto& line : lines)
                acc += line.tick (in);
            next = 0.6f * (float) outLp.process ((float) outHp.process (acc));
            count = 0;
            sum = 0.0f;
        }
        return prev + ((float) count / (float) decim) * (next - prev);
    }
};
} // namespace

TEST (SpringReverb, BlocksOfAnySizeMatchTheTankSteppedSampleBySample)
{
    // Odd block sizes move the tank's steps across block edges and past the
    // run it takes at once; 3 s of signal wraps every line several times.
    for (double rate : { 48000.0, 96000.0, 176400.0 })
    {
        amp::SpringReverb r;
        r.prepare (rate);
        SampleTank reference (rate);
        const int total = (int) (3.0 * rate);
        const int sizes[] = { 1, 7, 64, 200, 3, 129 };
        std::vector<float> dry ((size_t) total), wet ((size_t) total);
        for (int i = 0; i < total; ++i)
            dry[(size_t) i] = (float) (std::sin (0.013 * i) * std::exp (-(double) (i % 20000) / 4000.0));
        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = std::min (sizes[(size_t) k % 6], total - done);
            r.process (dry.data() + done, wet.data() + done, n);
            done += n;
        }
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (wet[(size_t) i], reference.process (dry[(size_t) i])) << rate << " Hz, sample " << i;
    }
}

TEST (SpringReverb, WetSignalTakenAheadOfItsDrySignalMatchesTheTankSteppedSampleBySample)
{
    // A model may take the wet signal of a stretch before its dry signal
    // exists and feed the dry signal afterwards in shorter runs. Stretches
    // of more steps than the tank takes at once, and more inputs waiting
    // than it keeps, must still give the tank stepped sample by sample.
    struct Case { double rate; int stretch, run; };
    const Case cases[] = {
        { 192000.0, 256, 16 },   // Black 65 at 4x: 64 steps a stretch
        { 96000.0, 256, 16 },    // at 2x: 128 steps, in two passes
        { 48000.0, 320, 7 },     // a step a sample: more inputs waiting than kept
        { 96000.0, 600, 300 },   // whole steps' samples at once, more of them than kept
        { 176400.0, 100, 33 },   // stretches and runs that end between steps
        { 96000.0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        amp::SpringReverb r;
        r.prepare (c.rate);
        SampleTank reference (c.rate);
        const int total = (int) (1.5 * c.rate);
        std::vector<float> dry ((size_t) total), wet ((size_t) total);
        for (int i = 0; i < total; ++i)
            dry[(size_t) i] = (float) (std::sin (0.017 * i) * std::exp (-(double) (i % 15000) / 3000.0));
        for (int done = 0; done < total;)
        {
            const int n = std::min (c.stretch, total - done);
            r.returns (wet.data() + done, n);
            for (int fed = 0; fed < n; fed += c.run)
                r.feed (dry.data() + done + fed, std::min (c.run, n - fed));
            done += n;
        }
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (wet[(size_t) i], reference.process (dry[(size_t) i]))
                << c.rate << " Hz, stretch " << c.stretch << ", run " << c.run << ", sample " << i;
    }
}
