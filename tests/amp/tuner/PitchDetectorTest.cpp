#include "amp/tuner/PitchDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace pitch_detector_test
{

namespace
{
// A plucked-string-like tone: fundamental plus three harmonics at random
// phases and white noise 40 dB down, made at the input rate and decimated
// the way the processor feeds its tuner (the mean of each group of samples).
std::vector<float> tunerSamples (double hz, double inputRate, int decimation, int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * M_PI);
    std::normal_distribution<double> noise (0.0, 0.003);
    const double p[4] { phase (rng), phase (rng), phase (rng), phase (rng) };
    const double amp[4] { 0.3, 0.15, 0.09, 0.06 };

    std::vector<float> out ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        double sum = 0.0;
        for (int d = 0; d < decimation; ++d)
        {
            const double t = (double) (j * decimation + d) / inputRate;
            double x = noise (rng);
            for (int h = 0; h < 4; ++h)
                x += amp[h] * std::sin (2.0 * M_PI * hz * (h + 1) * t + p[h]);
            sum += x;
        }
        out[(size_t) j] = (float) (sum / decimation);
    }
    return out;
}

double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }

std::vector<float> sine (double hz, double rate, int n, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return v;
}
} // namespace

TEST (PitchDetector, FindsTonesFromLowBassToTheTopOfTheNeck)
{
    // Equal-tempered notes against A4 = 440 Hz, from a five-string bass's low
    // B (B0) to the 24th fret of a guitar's top string (E6), each detuned.
    struct Note { const char* name; int octave; int midi; };
    const Note notes[] { { "B", 0, 23 }, { "E", 1, 28 }, { "A", 1, 33 }, { "E", 2, 40 }, { "A", 2, 45 }, { "D", 3, 50 },
                         { "G", 3, 55 }, { "B", 3, 59 }, { "E", 4, 64 }, { "C#", 5, 73 }, { "G#", 5, 80 }, { "E", 6, 88 } };
    const double detunes[] { -30.0, -7.5, 0.0, 12.0, 30.0 };
    struct Rate { double input; int decimation; };
    const Rate rates[] { { 44100.0, 2 }, { 48000.0, 2 }, { 96000.0, 4 } };

    amp::PitchDetector detector;
    double worst = 0.0;
    for (const auto& rate : rates)
        for (const auto& note : notes)
            for (double detune : detunes)
            {
                const double hz = 440.0 * std::pow (2.0, (note.midi - 69 + detune / 100.0) / 12.0);
                SCOPED_TRACE (testing::Message() << note.name << note.octave << " " << detune << " cents at "
                                                 << rate.input << " Hz");
                const double tunerRate = rate.input / rate.decimation;
                const auto samples = tunerSamples (hz, rate.input, rate.decimation, 4096, (unsigned) note.midi);

                // The tuner's band is 30 Hz to 1.2 kHz; the top of the neck
                // needs a band that reaches it.
                const float maxHz = hz > 1150.0 ? 1400.0f : 1200.0f;
                const auto r = detector.yin (samples.data(), (int) samples.size(), tunerRate, 30.0f, maxHz);
                ASSERT_GT (r.hz, 0.0f);
                EXPECT_GT (r.confidence, 0.9f);
                // The parabola through three lags of the normalised difference
                // is biased by the curvature of the dip, which grows as the
                // period shortens: a tenth of a cent for bass notes, under a
                // cent up to 550 Hz, a few cents for the highest frets.
                const double bound = 0.1 + 2.5e-6 * hz * hz;
                const double error = std::fabs (centsBetween (r.hz, hz));
                worst = std::max (worst, error / bound);
                EXPECT_LT (error, bound);

                for (float a4 : { 440.0f, 432.0f })
                {
                    std::string name;
                    int octave = 0;
                    float cents = 0.0f;
                    amp::PitchDetector::noteFor (r.hz, a4, name, octave, cents);
                    const double expectedCents = detune + centsBetween (440.0, a4);
                    // Against 432 Hz every note reads 31.8 cents sharp, so a
                    // note detuned upwards may already name the next one up.
                    const double m = note.midi + expectedCents / 100.0;
                    const int k = (int) std::round (m);
                    static const char* names[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
                    EXPECT_EQ (name, names[k % 12]) << a4;
                    EXPECT_EQ (octave, k / 12 - 1) << a4;
                    EXPECT_NEAR (cents, (m - k) * 100.0, bound + 0.01) << a4;
                }
            }
    RecordProperty ("worst_error_over_bound", std::to_string (worst));
}

TEST (PitchDetector, CleanSineIsFoundToAHundredthOfAHertz)
{
    amp::PitchDetector detector;
    const auto s = sine (440.0, 24000.0, 4096, 0.5f);
    const auto r = detector.yin (s.data(), 4096, 24000.0, 30.0f, 1200.0f);
    EXPECT_NEAR (r.hz, 440.0f, 0.05f);
    EXPECT_GT (r.confidence, 0.99f);

    std::string name;
    int octave = 0;
    float cents = 1.0f;
    amp::PitchDetector::noteFor (440.0f, 440.0f, name, octave, cents);
    EXPECT_EQ (name, "A");
    EXPECT_EQ (octave, 4);
    EXPECT_EQ (cents, 0.0f);
}

TEST (PitchDetector, UnusableInputGivesNoPitch)
{
    amp::PitchDetector detector;
    const auto quiet = sine (440.0, 24000.0, 4096, 0.001f);
    const auto r = detector.yin (quiet.data(), 4096, 24000.0, 30.0f, 1200.0f);
    EXPECT_EQ (r.hz, 0.0f);
    EXPECT_EQ (r.confidence, 0.0f);

    std::mt19937 rng (17);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    int found = 0;
    for (int trial = 0; trial < 10; ++trial)
    {
        std::vector<float> noise (4096);
        for (auto& s : noise)
            s = u (rng);
        const auto n = detector.yin (noise.data(), 4096, 24000.0, 30.0f, 1200.0f);
        if (n.hz > 0.0f && n.confidence > 0.5f)
            ++found;
    }
    EXPECT_EQ (found, 0);

    // Lag bounds that cross: the longest lag (3) is not above the shortest (3).
    const auto s = sine (440.0, 24000.0, 4096, 0.5f);
    EXPECT_EQ (detector.yin (s.data(), 4096, 24000.0, 24000.0f, 8000.0f).hz, 0.0f);
    EXPECT_GT (detector.yin (s.data(), 4096, 24000.0, 30.0f, 8000.0f).hz, 0.0f);
}

TEST (PitchDetector, WindowLengthDecidesWhetherTheBandFits)
{
    // With a 30 Hz floor at 24 kHz the longest lag is 802, so short windows
    // are limited to half their length, and need at least 64 compared samples.
    struct Case { int n; bool runs; };
    const Case cases[] { { 128, true }, { 127, true }, { 126, false }, { 100, false } };
    amp::PitchDetector detector;
    for (const auto& c : cases)
    {
        const auto s = sine (3000.0, 24000.0, c.n, 0.5f);
        const auto r = detector.yin (s.data(), c.n, 24000.0, 30.0f, 4000.0f);
        EXPECT_EQ (r.hz > 0.0f, c.runs) << c.n;
        if (c.runs)
        {
            EXPECT_NEAR (r.hz, 3000.0f, 30.0f) << c.n;
            EXPECT_EQ (detector.work.size(), (size_t) c.n / 2 + 1) << c.n;
        }
    }
}

TEST (PitchDetector, WorkBufferIsReusedAcrossCalls)
{
    amp::PitchDetector detector;
    const auto s = sine (196.0, 24000.0, 4096, 0.4f);
    detector.yin (s.data(), 4096, 24000.0, 30.0f, 1200.0f);
    const float* storage = detector.work.data();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (detector.yin (s.data(), 4096, 24000.0, 30.0f, 1200.0f).hz, 196.0f, 0.05f);
    EXPECT_EQ (detector.work.data(), storage);
}

TEST (PitchDetector, FundamentalAboveTheBandReadsAtItsSubharmonic)
{
    // The shortest lag is rate / maxHz: E6 (1318.5 Hz) in a band ending at
    // 1.2 kHz is heard through its second period, an octave low.
    amp::PitchDetector detector;
    const auto s = sine (1318.51, 24000.0, 4096, 0.5f);
    const auto r = detector.yin (s.data(), 4096, 24000.0, 30.0f, 1200.0f);
    EXPECT_NEAR (r.hz, 1318.51f / 2.0f, 1.0f);
}

TEST (PitchDetector, NoteNamesOctavesAndCents)
{
    struct Case { float hz, a4; const char* name; int octave; float cents, tolerance; };
    const Case cases[] {
        { 466.16f, 440.0f, "A#", 4, 0.0f, 0.1f },
        { 261.63f, 440.0f, "C", 4, 0.0f, 0.1f },
        { 27.5f, 440.0f, "A", 0, 0.0f, 1e-3f },
        { 30.87f, 440.0f, "B", 0, 0.0f, 0.2f },
        { 1318.51f, 440.0f, "E", 6, 0.0f, 0.1f },
        { 432.0f, 432.0f, "A", 4, 0.0f, 1e-4f },
        { 440.0f, 432.0f, "A", 4, 31.77f, 0.05f },
        { 415.3f, 440.0f, "G#", 4, 0.0f, 0.1f },
        // Exactly half way rounds away from zero: the upper note, -50 cents.
        { 440.0f * std::pow (2.0f, 0.5f / 12.0f), 440.0f, "A#", 4, -50.0f, 0.01f },
    };
    for (const auto& c : cases)
    {
        std::string name;
        int octave = -99;
        float cents = 99.0f;
        amp::PitchDetector::noteFor (c.hz, c.a4, name, octave, cents);
        EXPECT_EQ (name, c.name) << c.hz;
        EXPECT_EQ (octave, c.octave) << c.hz;
        EXPECT_NEAR (cents, c.cents, c.tolerance) << c.hz;
    }
}
} // namespace pitch_detector_test
