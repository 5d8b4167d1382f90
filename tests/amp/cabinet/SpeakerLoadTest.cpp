#include "amp/cabinet/SpeakerLoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace speaker_load_test
{

namespace
{
double magnitude (const amp::Biquad& b, double freq, double rate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * freq / rate);
    return std::abs ((b.b0 + b.b1 * z + b.b2 * z * z) / (1.0 + b.a1 * z + b.a2 * z * z));
}

std::vector<float> noise (int n, unsigned seed = 3)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = u (rng);
    return v;
}
} // namespace

TEST (SpeakerLoad, AmplifiersWithoutDampingGetNoLoad)
{
    for (float damping : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        amp::SpeakerLoad load;
        load.prepare (48000.0);
        EXPECT_FALSE (load.configure (damping, 4)) << damping;
        EXPECT_FALSE (load.active);
    }
}

TEST (SpeakerLoad, GainsFollowTheDampingAndTheSpeakerRow)
{
    // Peak and shelf gains: 20 log10 (Z (1 + a) / (Z + a)) with a = 1 / damping.
    struct Case { float damping; int cabinet; double peakHz, peakQ, rise, coil; };
    const Case cases[] {
        { 4.0f, 4, 95, 3, 4.5, 2.4 },   { 1.2f, 1, 80, 4, 4.5, 3.0 },   { 60.0f, 8, 65, 2.5, 3.5, 1.8 },
        { 2.0f, 10, 45, 3, 4.0, 2.8 },  { 2.0f, 11, 105, 3, 4.0, 2.5 }, { 2.0f, -1, 105, 3, 4.0, 2.5 },
        { 2.0f, 99, 105, 3, 4.0, 2.5 },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, damping " << c.damping << ", cabinet " << c.cabinet);
            amp::SpeakerLoad load;
            load.prepare (rate);
            ASSERT_TRUE (load.configure (c.damping, c.cabinet));
            const double a = 1.0 / c.damping;
            EXPECT_NEAR (load.peak.gainDb, 20.0 * std::log10 (c.rise * (1 + a) / (c.rise + a)), 1e-4);
            EXPECT_NEAR (load.shelf.gainDb, 20.0 * std::log10 (c.coil * (1 + a) / (c.coil + a)), 1e-4);
            EXPECT_EQ (load.peak.freq, c.peakHz);
            EXPECT_EQ (load.peak.q, c.peakQ);
            EXPECT_EQ (load.shelf.freq, 3000.0);
            EXPECT_EQ (load.peak.type, amp::Biquad::Peak);
            EXPECT_EQ (load.shelf.type, amp::Biquad::HighShelf);

            // The loudness gain brings the mean squared response over
            // 80 Hz .. 5.9 kHz back to 1.
            double sum = 0.0, f = 80.0;
            for (int i = 0; i < 89; ++i, f *= 1.05)
            {
                const double m = load.gain * magnitude (load.peak, f, rate) * magnitude (load.shelf, f, rate);
                sum += m * m;
            }
            EXPECT_NEAR (sum / 89.0, 1.0, 1e-6);
        }
}

TEST (SpeakerLoad, DocumentedGainsForAModernStack)
{
    amp::SpeakerLoad load;
    load.prepare (48000.0);
    ASSERT_TRUE (load.configure (4.0f, 4));
    EXPECT_NEAR (load.peak.gainDb, 1.4686, 1e-3);
    EXPECT_NEAR (load.shelf.gainDb, 1.0774, 1e-3);

    load.prepare (48000.0);
    load.configure (60.0f, 8);
    EXPECT_LT (load.peak.gainDb, 0.11);
    EXPECT_LT (load.shelf.gainDb, 0.11);
    load.configure (1.2f, 1);
    EXPECT_GT (load.peak.gainDb, 3.5);
    EXPECT_GT (load.shelf.gainDb, 3.0);
}

TEST (SpeakerLoad, UnchangedSettingsKeepTheStateAndAnyChangeRestartsIt)
{
    const auto in = noise (400);
    amp::SpeakerLoad steady, reconfigured;
    steady.prepare (48000.0);
    reconfigured.prepare (48000.0);
    steady.configure (4.0f, 4);
    reconfigured.configure (4.0f, 4);
    for (size_t i = 0; i < in.size(); ++i)
    {
        reconfigured.configure (4.0f, 4); // every chunk
        ASSERT_EQ (reconfigured.process (in[i]), steady.process (in[i]));
    }

    // Cabinets 4 and 5 share a row, but a change still restarts the filter.
    reconfigured.configure (4.0f, 5);
    amp::SpeakerLoad fresh;
    fresh.prepare (48000.0);
    fresh.configure (4.0f, 5);
    EXPECT_EQ (reconfigured.gain, fresh.gain);
    for (float x : in)
        ASSERT_EQ (reconfigured.process (x), fresh.process (x));

    // prepare forgets the configuration: the same arguments redesign.
    reconfigured.prepare (96000.0);
    EXPECT_TRUE (reconfigured.configure (4.0f, 5));
    EXPECT_EQ (reconfigured.peak.sampleRate, 96000.0);
}

TEST (SpeakerLoad, NanDampingNeverCountsAsUnchanged)
{
    amp::SpeakerLoad load;
    load.prepare (48000.0);
    ASSERT_TRUE (load.configure (4.0f, 4));
    EXPECT_FALSE (load.configure (std::numeric_limits<float>::quiet_NaN(), 4));
    EXPECT_TRUE (load.configure (4.0f, 4));
}

// Mono playing runs the left load alone and hands the right one its output
// and its state: the pair must give what two loads running sample by sample
// give, to the bit, through stretches of one signal and of two, in blocks of
// changing size, and when loads of different designs hear one signal.
TEST (SpeakerLoad, PairGivesWhatEachLoadGivesAlone)
{
    struct Stretch
    {
        int blocks;
        bool same;
    };
    const Stretch stretches[] = { { 5, true }, { 3, false }, { 6, true }, { 1, false }, { 4, true } };
    const auto a = noise (4000, 5), b = noise (4000, 9);
    for (int rightCabinet : { 4, 6 })
    {
        amp::SpeakerLoad pairL, pairR, aloneL, aloneR;
        for (auto* load : { &pairL, &pairR, &aloneL, &aloneR })
            load->prepare (48000.0);
        pairL.configure (4.0f, 4);
        aloneL.configure (4.0f, 4);
        pairR.configure (4.0f, rightCabinet);
        aloneR.configure (4.0f, rightCabinet);
        size_t t = 0;
        int block = 0;
        for (const auto& stretch : stretches)
            for (int k = 0; k < stretch.blocks; ++k, ++block)
            {
                const auto n = (size_t) (1 + (block * 41) % 128);
                std::vector<float> left (a.begin() + (long) t, a.begin() + (long) (t + n));
                std::vector<float> right = stretch.same ? left : std::vector<float> (b.begin() + (long) t, b.begin() + (long) (t + n));
                auto wantL = left, wantR = right;
                for (size_t i = 0; i < n; ++i)
                {
                    wantL[i] = aloneL.process (wantL[i]);
                    wantR[i] = aloneR.process (wantR[i]);
                }
                amp::SpeakerLoad::processPair (pairL, pairR, left.data(), right.data(), (int) n);
                ASSERT_EQ (std::memcmp (left.data(), wantL.data(), sizeof (float) * n), 0) << "cabinet " << rightCabinet << " block " << block;
                ASSERT_EQ (std::memcmp (right.data(), wantR.data(), sizeof (float) * n), 0) << "cabinet " << rightCabinet << " block " << block;
                t += n;
            }
    }
}
} // namespace speaker_load_test
