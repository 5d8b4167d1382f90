// The tail the processor answers a host with, against the ring of the chain
// itself: a short burst played through the processor as set, and the time
// its output takes to fall for good 60 dB below its peak.
#include "amp/pedals/delay/PinkEcho.h"
#include "amp/pedals/modulation/PurpleFlange.h"
#include "processor/GrivoProcessor.h"
#include "processor/TailLength.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iterator>
#include <limits>
#include <vector>

namespace tail_length_test
{
namespace
{
using grivo::test::setParam;

constexpr double rate = 48000.0;
constexpr int block = 512;

int choiceIndex (GrivoProcessor& p, const juce::String& id, const juce::String& option)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter (id));
    return choice == nullptr ? -1 : choice->choices.indexOf (option);
}

// Seconds from the end of a 5 ms burst of a 220 Hz tone (the output's delay
// through the chain taken off) until the output last comes within 60 dB of
// its peak, rendering up to `longest` seconds.
double ringSeconds (GrivoProcessor& p, double longest, float level = 0.5f)
{
    p.prepareToPlay (rate, block);
    const int burst = (int) (0.005 * rate);
    const int total = (int) (longest * rate) + burst;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) total + block);
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const int t = start + i;
            const float x = t < burst ? level * (float) std::sin (2.0 * M_PI * 220.0 * t / rate) : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))));
    }
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, v);
    const float floor = peak * 1.0e-3f;
    size_t last = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] > floor)
            last = i;
    return ((double) last - burst - p.getLatencySamples()) / rate;
}

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    // How much longer than half as much again as the chain's ring the answer
    // may be.
    double slack = 0.15;
};

void apply (GrivoProcessor& p, const Setting& s)
{
    for (const auto& [id, value] : s.values)
        setParam (p, id, value);
}
} // namespace

TEST (TailLength, CoversTheRingOfTheChainAsSetWithoutOverstatingIt)
{
    GrivoProcessor probe;
    const float echo = (float) (choiceIndex (probe, "slot1.type", "Pink Echo"));
    const float flange = (float) (choiceIndex (probe, "slot1.type", "Purple Flange"));
    const float black65 = (float) choiceIndex (probe, "amp", "Black 65");
    const float crystal = (float) choiceIndex (probe, "amp", "Crystal 120");
    const float bass80 = (float) choiceIndex (probe, "amp", "Super 92 80's");
    const float lineOut = (float) choiceIndex (probe, "cab", "Line Out (No Cab)");
    ASSERT_GT (echo, 0.0f);
    ASSERT_GT (flange, 0.0f);
    ASSERT_GE (black65, 0.0f);
    ASSERT_GE (crystal, 0.0f);
    ASSERT_GE (bass80, 0.0f);
    ASSERT_GT (lineOut, 0.0f);

    const Setting settings[] = {
        { "default chain", {} },
        { "echo 8", { { "slot1.type", echo }, { "slot1.k1", 5 }, { "slot1.k2", 8 }, { "slot1.k3", 3 } } },
        { "echo 8, intensity 7, longest", { { "slot1.type", echo }, { "slot1.k1", 10 }, { "slot1.k2", 8 }, { "slot1.k3", 7 } } },
        { "echo 3, intensity 1, shortest", { { "slot1.type", echo }, { "slot1.k1", 0 }, { "slot1.k2", 3 }, { "slot1.k3", 1 } } },
        { "echo switched off", { { "slot1.type", echo }, { "slot1.k2", 8 }, { "slot1.k3", 7 }, { "slot1.on", 0 } } },
        // The cabinet cuts the high teeth the comb rings at, and the chain
        // hides most of the pedal's own ring: what the pedal's part may
        // overstate is bounded by the pedal's ring played alone.
        { "flange res 10", { { "slot1.type", flange }, { "slot1.k1", 0 }, { "slot1.k2", 10 }, { "slot1.k4", 10 } }, 0.5 },
        { "Black 65 reverb 10", { { "amp", black65 }, { "black65.reverb", 10 } } },
        { "Black 65 reverb 2", { { "amp", black65 }, { "black65.reverb", 2 } } },
        { "Black 65 reverb 0", { { "amp", black65 }, { "black65.reverb", 0 } } },
        { "Crystal 120 reverb 10", { { "amp", crystal }, { "crystal120.reverb", 10 } } },
        { "Super 92 80's, line out", { { "amp", bass80 }, { "cab", lineOut } } },
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        GrivoProcessor p;
        apply (p, s);
        p.prepareToPlay (rate, block);
        const double answered = p.getTailLengthSeconds();
        ASSERT_TRUE (std::isfinite (answered));
        const double rang = ringSeconds (p, answered + 2.0);
        std::printf ("%-32s rang %.3f s, answered %.3f s\n", s.name, rang, answered);
        // Cut short, a tail is heard; a tenth of a second too long costs a
        // host a few more silent blocks, so the bound above is loose for short
        // rings and half as much again for long ones.
        EXPECT_GE (answered, rang);
        EXPECT_LE (answered, 1.5 * rang + s.slack);
    }
}

namespace
{
// Seconds from the end of a note played into the pedal alone (a tone of `hz`
// under a raised-cosine window, `noteSeconds` long) until the pedal's output
// last stands above `depthDb` below the note's peak, rendering the pedal as
// the board does, in blocks, for up to `longest` seconds.
double fadeSeconds (amp::Pedal& pedal, double sampleRate, double depthDb, double hz, double noteSeconds, double longest)
{
    constexpr double level = 0.05; // well below where the loops saturate
    const int note = std::max (1, (int) std::lround (noteSeconds * sampleRate));
    std::vector<float> input ((size_t) note);
    float peak = 0.0f;
    for (int t = 0; t < note; ++t)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (t + 0.5) / note);
        input[(size_t) t] = (float) (level * window * std::sin (2.0 * M_PI * hz * (t + 0.5) / sampleRate));
        peak = std::max (peak, std::abs (input[(size_t) t]));
    }
    const float floor = peak * (float) std::pow (10.0, -depthDb / 20.0);
    const long total = note + (long) (longest * sampleRate);
    std::vector<float> samples (512);
    long last = note - 1;
    for (long start = 0; start < total; start += 512)
    {
        const int n = (int) std::min<long> (512, total - start);
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = start + i < note ? input[(size_t) (start + i)] : 0.0f;
        pedal.processBlock (samples.data(), n);
        for (int i = 0; i < n; ++i)
            if (std::abs (samples[(size_t) i]) > floor)
                last = std::max (last, start + i);
    }
    return (double) (last + 1 - note) / sampleRate;
}

// The tone the echo's repeats keep best: the peak of its loop's two
// low-passes and the high-pass it writes through, as the pedal designed
// them at its rate, found to a thousandth of an octave. Each pass loses
// the least there, so over a long ring the repeats of any note narrow
// towards it and last longest there.
double loudestLoopHz (const amp::PinkEcho& pedal)
{
    const auto gain = [&pedal] (double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / pedal.sampleRate);
        double g = 1.0;
        for (const auto* section : { &pedal.firstLp, &pedal.secondLp, &pedal.feedbackHp })
            g *= std::abs ((section->b0 + section->b1 * z1) / (1.0 + section->a1 * z1));
        return g;
    };
    double best = 20.0;
    for (double hz = 20.0; hz < 10000.0; hz *= std::exp2 (1.0 / 1000.0))
        if (gain (hz) > gain (best))
            best = hz;
    return best;
}
} // namespace

// The echo's and the flanger's tails against their own repeats: notes shorter
// than a repeat's delay, so that each repeat is a copy of the note, at tones
// across the band the repeats keep (and, for the flanger, at points all
// round its sweep; for the echo, at the tone its loop keeps best, where
// its repeats last longest), rendered through the pedal at the board's rates; the
// last repeat above the depth each tail is counted to comes within it. The
// chain's own 60 dB ring hides repeats that the amplifier after the pedals
// brings up again.
TEST (TailLength, CoversThePedalsRepeatsToTheDepthTheyAreCountedTo)
{
    // The depths below the note that the tails are counted to: an echo's
    // repeats well past the 60 dB the chain's output counts as silent (the
    // amplifier after the pedals brings them up again), a flanger's ring to
    // 60 dB.
    constexpr double echoDepthDb = 85.0, combDepthDb = 60.0;
    const double rates[] = { 96000.0, 192000.0 }; // the board's at 48 kHz, as the two qualities run it
    const double tones[] = { 70.0, 150.0, 280.0, 560.0, 1100.0, 3000.0 };

    struct Echo { float rate, echo, intensity; };
    const Echo echoes[] = { { 5, 8, 3 }, { 10, 8, 7 }, { 0, 3, 1 }, { 0, 10, 9 }, { 2, 5, 5 } };
    for (const auto& e : echoes)
    {
        const auto name = "echo " + juce::String (e.rate) + " " + juce::String (e.echo) + " " + juce::String (e.intensity);
        SCOPED_TRACE (name);
        const double answered = grivo::echoTailSeconds (e.rate, e.echo, e.intensity);
        ASSERT_TRUE (std::isfinite (answered));
        double rang = 0.0;
        for (const double boardRate : rates)
            for (size_t t = 0; t <= std::size (tones); ++t) // the tones, then the loop's loudest
            {
                amp::PinkEcho pedal;
                pedal.rate = e.rate;
                pedal.echo = e.echo;
                pedal.intensity = e.intensity;
                pedal.prepare (boardRate);
                const bool loudest = t == std::size (tones);
                const double hz = loudest ? loudestLoopHz (pedal) : tones[t], delay = pedal.targetDelay / boardRate;
                const double faded = fadeSeconds (pedal, boardRate, echoDepthDb, hz, 0.5 * delay, 1.5 * answered + 0.05);
                if (loudest)
                    std::printf ("%-20s at %.0f Hz (its loop's loudest): rang %.4f s, the answer %.2f delays past it\n",
                                 name.toRawUTF8(), hz, faded, (answered - faded) / delay);
                rang = std::max (rang, faded);
            }
        std::printf ("%-20s rang %.4f s, answered %.4f s\n", name.toRawUTF8(), rang, answered);
        EXPECT_GE (answered, rang);
        EXPECT_LE (answered, 1.3 * rang + 0.05);
    }

    struct Flange { float manual, depth, rate, resonance; };
    const Flange flanges[] = { { 0, 10, 3, 10 }, { 10, 10, 3, 10 }, { 5, 5, 3, 5 }, { 10, 0, 3, 10 }, { 0, 0, 0, 10 },
                               { 3, 10, 10, 10 } };
    for (const auto& f : flanges)
    {
        const auto name = "flange " + juce::String (f.manual) + " " + juce::String (f.depth) + " " + juce::String (f.rate)
                          + " " + juce::String (f.resonance);
        SCOPED_TRACE (name);
        const double answered = grivo::flangeTailSeconds (f.manual, f.depth, f.resonance);
        double rang = 0.0;
        for (const double boardRate : rates)
            for (int point = 0; point < 8; ++point)
                for (const double hz : { 280.0, 1100.0, 3000.0 })
                {
                    amp::PurpleFlange pedal;
                    pedal.manual = f.manual;
                    pedal.depth = f.depth;
                    pedal.rate = f.rate;
                    pedal.res = f.resonance;
                    pedal.prepare (boardRate);
                    pedal.phase = point / 8.0;
                    // The shortest delay the sweep reaches, from the knobs as
                    // the pedal reads them: 7 ms down to 0.4 ms, an octave
                    // each way at full depth, never below 0.2 ms.
                    const double centre = 7.0 * std::pow (0.4 / 7.0, f.manual / 10.0);
                    const double shortest = std::max (centre * std::exp2 (-f.depth / 10.0), 0.2) / 1000.0;
                    rang = std::max (rang, fadeSeconds (pedal, boardRate, combDepthDb, hz, 0.5 * shortest, 1.5 * answered + 0.05));
                }
        std::printf ("%-20s rang %.4f s, answered %.4f s\n", name.toRawUTF8(), rang, answered);
        EXPECT_GE (answered, rang);
        // Counted at the top of the sweep, which moves on during the ring.
        EXPECT_LE (answered, 2.0 * rang + 0.02);
    }
}

TEST (TailLength, CoversEveryAmplifierWithItsCabinetAndAtTheLineOutput)
{
    GrivoProcessor probe;
    auto* amps = dynamic_cast<juce::AudioParameterChoice*> (probe.parameters.getParameter ("amp"));
    ASSERT_NE (amps, nullptr);
    for (int a = 0; a < amps->choices.size(); ++a)
        for (const auto* cab : { "4x12 Closed Back (Modern)", "Line Out (No Cab)" })
            for (const float level : { 0.05f, 1.0f })
            {
                SCOPED_TRACE (amps->choices[a] + ", " + cab + ", burst at " + juce::String (level));
                GrivoProcessor p;
                setParam (p, "amp", (float) a);
                setParam (p, "cab", (float) choiceIndex (p, "cab", cab));
                p.prepareToPlay (rate, block);
                const double answered = p.getTailLengthSeconds();
                EXPECT_GE (answered, ringSeconds (p, answered + 1.0, level));
            }
}

TEST (TailLength, CoversTheUsersResponse)
{
    // A room: noise falling 60 dB a second, 1.2 seconds long.
    juce::AudioBuffer<float> room (1, (int) (1.2 * rate));
    juce::Random noise (7);
    for (int i = 0; i < room.getNumSamples(); ++i)
        room.setSample (0, i, 0.5f * (noise.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, -3.0f * (float) i / (float) rate));
    const auto bytes = testsupport::encodeWithJuce ("wav", room, rate);

    GrivoProcessor p;
    p.prepareToPlay (rate, block);
    const double builtIn = p.getTailLengthSeconds();
    ASSERT_TRUE (p.loadImpulseResponseData (bytes, juce::File ("/tmp/grivo-test/Room.wav"), true));
    setParam (p, "cab", (float) choiceIndex (p, "cab", "Custom IR"));
    const double answered = p.getTailLengthSeconds();
    EXPECT_NEAR (answered - builtIn, 1.2 - 1024.0 / rate, 0.01);
    const double rang = ringSeconds (p, answered + 1.0);
    EXPECT_GE (answered, rang);
    EXPECT_LE (answered, 1.5 * rang + 0.15);
}

TEST (TailLength, IsInfiniteWhereTheEchoNeverDiesAway)
{
    GrivoProcessor p;
    const float echo = (float) (choiceIndex (p, "slot3.type", "Pink Echo"));
    setParam (p, "slot3.type", echo);
    setParam (p, "slot3.k2", 10.0f);
    setParam (p, "slot3.k3", 10.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    // It does ring on: the last of ten seconds is as loud as the first.
    const double rang = ringSeconds (p, 10.0);
    EXPECT_GT (rang, 9.5);
    // Switched off, the pedal adds nothing; at a little less feedback the
    // repeats die away and the tail is finite again.
    setParam (p, "slot3.on", 0.0f);
    const double without = p.getTailLengthSeconds();
    EXPECT_LT (without, 0.2);
    setParam (p, "slot3.on", 1.0f);
    setParam (p, "slot3.k3", 8.0f);
    EXPECT_TRUE (std::isfinite (p.getTailLengthSeconds()));
    EXPECT_GT (p.getTailLengthSeconds(), 1.0);
}

TEST (TailLength, PedalsAndReverbOnTheirOwn)
{
    struct EchoCase { float rate, echo, intensity; double low, high; };
    // Bounds from the pedal's delay (20 ms to 300 ms) and repeats that lose a
    // fixed share each pass.
    const EchoCase echoes[] = { { 5, 0, 7, 0.0, 0.0 }, { 5, 8, 0, 0.13, 0.14 }, { 0, 8, 5, 0.1, 1.0 },
                                { 10, 8, 5, 1.5, 15.0 }, { 10, 8, 9, 10.0, 1.0e4 } };
    for (const auto& c : echoes)
    {
        const double t = grivo::echoTailSeconds (c.rate, c.echo, c.intensity);
        EXPECT_GE (t, c.low) << c.rate << " " << c.echo << " " << c.intensity;
        EXPECT_LE (t, c.high) << c.rate << " " << c.echo << " " << c.intensity;
    }
    EXPECT_EQ (grivo::echoTailSeconds (5, 5, 10), std::numeric_limits<double>::infinity());
    // Up to where the repeats hold, the chain's answer is a length a host can
    // count in samples, or infinite: never hours of repeats that barely fade.
    for (float intensity = 9.0f; intensity <= 9.6f; intensity += 0.0005f)
    {
        grivo::TailSettings echo;
        echo.pedals[0] = { 9, true, { 10, 10, intensity } };
        const double t = grivo::chainTailSeconds (echo);
        ASSERT_TRUE (t <= grivo::longestFiniteTailSeconds || std::isinf (t)) << intensity << ": " << t;
    }
    // More feedback, a longer tail; a longer delay, a longer tail.
    EXPECT_LT (grivo::echoTailSeconds (5, 5, 4), grivo::echoTailSeconds (5, 5, 6));
    EXPECT_LT (grivo::echoTailSeconds (3, 5, 5), grivo::echoTailSeconds (6, 5, 5));
    EXPECT_EQ (grivo::springTailSeconds (0), 0.0);
    EXPECT_LT (grivo::springTailSeconds (2), grivo::springTailSeconds (10));

    // The chain adds its parts up; switched-off pedals and empty slots add nothing.
    grivo::TailSettings s;
    s.responseSeconds = 0.25;
    EXPECT_DOUBLE_EQ (grivo::chainTailSeconds (s), grivo::chainRingSeconds + 0.25);
    s.springReverb = 6;
    s.pedals[4] = { 9, true, { 5, 8, 3 } };
    s.pedals[7] = { 9, false, { 5, 8, 9.9f } };
    EXPECT_DOUBLE_EQ (grivo::chainTailSeconds (s),
                      grivo::chainRingSeconds + 0.25 + grivo::springTailSeconds (6) + grivo::echoTailSeconds (5, 8, 3));
}
} // namespace tail_length_test
