#include "ui/pages/TunerView.h"

#include "processor/GrivoProcessor.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace
{
const char* const noteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

double hzOf (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// What a player feeds the input: a plucked-string-like tone (fundamental and
// three harmonics at random phases, noise 40 dB down) or several at once.
struct Signal
{
    std::vector<double> hz;
    double level = 0.3;
    unsigned seed = 1;
    std::array<double, 4> partials { 1.0, 0.5, 0.3, 0.2 };
};

// Plays seconds of the signal through the processor's blocks, as a host would.
class TunerThroughProcessor
{
public:
    explicit TunerThroughProcessor (double rate) : sampleRate (rate)
    {
        processor.prepareToPlay (rate, blockSize);
        processor.tunerListening.store (true); // as while the page shows
    }

    void play (const Signal& signal, double seconds)
    {
        std::mt19937 rng (signal.seed);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * M_PI);
        std::normal_distribution<double> noise (0.0, 0.01 * signal.level);
        std::vector<std::array<double, 4>> phases;
        for (size_t k = 0; k < signal.hz.size(); ++k)
            phases.push_back ({ phase (rng), phase (rng), phase (rng), phase (rng) });
        const auto& partials = signal.partials;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto total = (int64_t) (seconds * sampleRate);
        for (int64_t start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (played + i) / sampleRate;
                double x = noise (rng);
                for (size_t k = 0; k < signal.hz.size(); ++k)
                    for (int h = 0; h < 4; ++h)
                        x += signal.level * partials[(size_t) h] * std::sin (2.0 * M_PI * signal.hz[k] * (h + 1) * t + phases[k][(size_t) h]);
                buffer.setSample (0, i, (float) x);
                buffer.setSample (1, i, (float) x);
            }
            processor.processBlock (buffer, midi);
            played += blockSize;
        }
    }

    // The seconds that fill the tuner's 4096-sample window with new input.
    double windowSeconds() const { return 4200.0 / processor.tunerSampleRate.load(); }

    static constexpr int blockSize = 512;
    double sampleRate;
    int64_t played = 0;
    GrivoProcessor processor;
};

// The detector's bound in cents (the dip's curvature biases the parabola
// more as the period shortens), plus the page's rounding of the reading.
double centsBound (double hz) { return 0.1 + 2.5e-6 * hz * hz + 0.05; }

TEST (TunerPage, ShowsTheNoteOctaveAndCentsFromLowBToE6AtEveryHostRate)
{
    // From a five-string bass's low B (B0, 30.87 Hz) to the 24th fret of a
    // guitar's top string (E6, 1318.5 Hz), each detuned by up to 30 cents.
    const int midiNotes[] { 23, 28, 33, 40, 45, 50, 55, 59, 64, 69, 76, 81, 88 };
    const double detunes[] { -30.0, -12.5, 0.0, 7.0, 30.0 };
    double worst = 0.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TunerThroughProcessor input (rate);
        for (const int midi : midiNotes)
            for (const double detune : detunes)
            {
                const double hz = hzOf (midi + detune / 100.0);
                SCOPED_TRACE (testing::Message() << noteNames[midi % 12] << (midi / 12 - 1) << " " << detune
                                                 << " cents (" << hz << " Hz) at " << rate << " Hz");
                input.play ({ { hz }, 0.3, (unsigned) midi }, input.windowSeconds());
                TunerView page (input.processor);
                page.analyse();
                ASSERT_FALSE (page.isIdle());
                EXPECT_EQ (page.getNoteName(), noteNames[midi % 12]);
                EXPECT_EQ (page.getOctave(), midi / 12 - 1);
                const double bound = centsBound (hz);
                EXPECT_NEAR (page.getCents(), detune, bound);
                EXPECT_NEAR (1200.0 * std::log2 (page.getFrequency() / hz), 0.0, bound);
                worst = std::max (worst, std::fabs (page.getCents() - detune) / bound);
            }
    }
    RecordProperty ("worst_error_over_bound", std::to_string (worst));
}

TEST (TunerPage, AWeakFundamentalStillReadsAsTheString)
{
    // A bass's low B through a small speaker: the fundamental 15 dB below the
    // second harmonic. The chord rule rejects only what is 20 dB down.
    TunerThroughProcessor input (48000.0);
    const double hz = hzOf (23);
    input.play ({ { hz }, 0.3, 11, { 0.18, 1.0, 0.6, 0.3 } }, input.windowSeconds());
    TunerView page (input.processor);
    page.analyse();
    ASSERT_FALSE (page.isIdle());
    EXPECT_EQ (page.getNoteName(), "B");
    EXPECT_EQ (page.getOctave(), 0);
    EXPECT_NEAR (page.getCents(), 0.0, centsBound (hz));
}

TEST (TunerPage, ReferencePitchMovesTheCents)
{
    TunerThroughProcessor input (48000.0);
    const double hz = hzOf (45); // A2, 110 Hz
    input.play ({ { hz } }, input.windowSeconds());

    struct Case { int clicks; const char* name; int octave; juce::uint32 needle; };
    const Case cases[] {
        { 0, "A", 2, 0xff5bd66b },    // in tune: green
        { +2, "A", 2, 0xfff2c94b },   // 442 Hz: -7.85 cents, amber
        { +20, "G#", 2, 0xffff3b2f }, // 460 Hz: +23.05 cents, red
        { -20, "A#", 2, 0xffff3b2f }, // 420 Hz: -19.5 cents, red
    };
    for (const auto& c : cases)
    {
        TunerView page (input.processor);
        for (int i = 0; i < std::abs (c.clicks); ++i)
            (c.clicks > 0 ? page.plusButton : page.minusButton).onClick();
        ASSERT_FLOAT_EQ (page.getA4(), 440.0f + (float) c.clicks);
        page.analyse();
        const double semis = 12.0 * std::log2 (hz / page.getA4()) + 69.0;
        const int nearest = (int) std::round (semis);
        EXPECT_EQ (page.getNoteName(), c.name) << c.clicks;
        EXPECT_EQ (page.getOctave(), c.octave) << c.clicks;
        EXPECT_NEAR (page.getCents(), (semis - nearest) * 100.0, centsBound (hz)) << c.clicks;
        EXPECT_EQ (page.needleColour().getARGB(), c.needle) << c.clicks;
    }
}

TEST (TunerPage, ReferencePitchStopsAtItsEnds)
{
    GrivoProcessor processor;
    TunerView page (processor);
    for (int i = 0; i < 30; ++i)
        page.minusButton.onClick();
    EXPECT_EQ (page.getA4(), 420.0f);
    for (int i = 0; i < 60; ++i)
        page.plusButton.onClick();
    EXPECT_EQ (page.getA4(), 460.0f);
    EXPECT_EQ (TunerView (processor).getA4(), 440.0f) << "a new page starts at 440 Hz";
}

TEST (TunerPage, SilenceChordsAndNoiseShowNoNote)
{
    struct Case { const char* what; Signal signal; };
    const Case cases[] {
        { "silence", { {}, 0.0 } },
        { "noise", { {}, 30.0, 5 } },                                         // the noise part alone, 0.3 rms
        // Notes with no common period within the band.
        { "E power chord and a minor second", { { hzOf (40), hzOf (47), hzOf (48) }, 0.2, 3 } },
        { "tritone and a minor second", { { hzOf (45), hzOf (51), hzOf (52) }, 0.2, 4 } },
        // Consonant chords have a common period in the band (C2 for the
        // triad on C4, E1 for the open E chord), but nothing sounds there.
        { "C major triad", { { hzOf (60), hzOf (64), hzOf (67) }, 0.2, 6 } },
        { "A major triad", { { hzOf (57), hzOf (61), hzOf (64) }, 0.2, 7 } },
        { "open E chord", { { hzOf (40), hzOf (47), hzOf (52), hzOf (56), hzOf (59), hzOf (64) }, 0.1, 8 } },
        { "E power chord", { { hzOf (40), hzOf (47) }, 0.2, 9 } },
    };
    TunerThroughProcessor input (48000.0);
    for (const auto& c : cases)
    {
        TunerView page (input.processor);
        for (int tick = 0; tick < 10; ++tick)
        {
            input.play (c.signal, 0.066);
            page.analyse();
        }
        EXPECT_TRUE (page.isIdle()) << c.what << ": shows " << page.getNoteName() << page.getOctave();
        EXPECT_EQ (page.getMisses(), 100 + 10) << c.what;
    }
}

TEST (TunerPage, ReadingsAreSmoothedOnTheSameNoteOnly)
{
    TunerThroughProcessor input (48000.0);
    TunerView page (input.processor);
    EXPECT_TRUE (page.isIdle()) << "opens idle";

    const auto tune = [&] (double midi)
    {
        input.play ({ { hzOf (midi) } }, input.windowSeconds());
        page.analyse();
    };
    tune (45.0);
    const float first = page.getCents();
    EXPECT_NEAR (first, 0.0, 0.2) << "a new note is shown as measured";
    tune (45.2);
    EXPECT_NEAR (page.getCents(), first + 0.45 * (20.0 - first), 0.3) << "45 % of the way";

    // Three misses keep the smoothing, four do not.
    for (const int missesBefore : { 3, 4 })
    {
        tune (45.0);
        tune (45.0);
        const float settled = page.getCents();
        input.play ({ {}, 0.0 }, input.windowSeconds());
        for (int i = 0; i < missesBefore; ++i)
            page.analyse();
        EXPECT_EQ (page.getMisses(), missesBefore);
        tune (45.3);
        const double expected = missesBefore <= 3 ? settled + 0.45 * (30.0 - settled) : 30.0;
        EXPECT_NEAR (page.getCents(), expected, 0.4) << missesBefore << " misses";
    }

    tune (57.0); // A3: another octave, shown as measured
    EXPECT_EQ (page.getOctave(), 3);
    EXPECT_NEAR (page.getCents(), 0.0, 0.2);

    input.play ({ {}, 0.0 }, input.windowSeconds());
    for (int i = 0; i < 7; ++i)
        page.analyse();
    EXPECT_FALSE (page.isIdle()) << "seven misses still show the note";
    page.analyse();
    EXPECT_TRUE (page.isIdle()) << "the eighth goes idle";
    EXPECT_EQ (page.getNoteName(), "A") << "the last note is kept";
}

TEST (TunerPage, AcceptsOnlyAFirstPassAboveThreeQuartersConfidence)
{
    struct Case { float hz, confidence; bool accepted; };
    const Case cases[] { { 110.0f, 0.75f, false }, { 110.0f, 0.7501f, true }, { 110.0f, 1.0f, true },
                         { 0.0f, 1.0f, false }, { -1.0f, 0.9f, false } };
    for (const auto& c : cases)
        EXPECT_EQ (TunerView::isAccepted (c.hz, c.confidence), c.accepted) << c.hz << " " << c.confidence;
}

// After the host changes the rate, the ring still holds input at the old one:
// read as the new rate it is a detuned copy of the note.
TEST (TunerPage, ReadsOnlyTheInputPlayedSinceARateChange)
{
    TunerThroughProcessor input (48000.0);
    const double a3 = hzOf (57);
    input.play ({ { hzOf (52) } }, 0.3); // E3 fills the ring at 24 kHz

    input.processor.prepareToPlay (44100.0, TunerThroughProcessor::blockSize);
    input.sampleRate = 44100.0;
    TunerView page (input.processor);
    page.analyse();
    EXPECT_TRUE (page.isIdle()) << "nothing played at the new rate yet, shows " << page.getNoteName();

    // About 1500 tuner samples at 22.05 kHz: a shorter window, still at one rate.
    input.play ({ { a3 } }, 0.07);
    ASSERT_LT (input.processor.tunerFilled.load(), 4096);
    page.analyse();
    ASSERT_FALSE (page.isIdle());
    EXPECT_EQ (page.getNoteName(), "A");
    EXPECT_EQ (page.getOctave(), 3);
    EXPECT_NEAR (page.getCents(), 0.0, 0.5);
}

TEST (TunerPage, MuteSwitchMutesOnlyWhileThePageShows)
{
    GrivoProcessor processor;
    TunerView page (processor);
    EXPECT_TRUE (page.isMuteOutputOn()) << "on when the page opens";
    EXPECT_FALSE (processor.muted.load()) << "opening the page does not mute";

    struct Step { bool visible, switchOn, muted; };
    const Step steps[] { { false, true, false }, { true, false, false }, { true, true, true }, { false, true, false } };
    for (const auto& s : steps)
    {
        page.setVisible (s.visible);
        page.muteToggle.setToggleState (s.switchOn, juce::dontSendNotification);
        page.muteToggle.onClick();
        EXPECT_EQ (processor.muted.load(), s.muted) << "visible " << s.visible << ", switch " << s.switchOn;
    }
}

// The page tells the processor when it shows, so that the ring is fed only
// then; a page that never showed (as tests make them) leaves the flag alone.
TEST (TunerPage, ThePageTellsTheProcessorWhileItShows)
{
    GrivoProcessor processor;
    {
        TunerView page (processor);
        EXPECT_FALSE (processor.tunerListening.load());
        page.setVisible (true);
        EXPECT_TRUE (processor.tunerListening.load());
        page.setVisible (false);
        EXPECT_FALSE (processor.tunerListening.load());
        page.setVisible (true);
    }
    EXPECT_FALSE (processor.tunerListening.load()) << "a shown page that closes with the editor";
    processor.tunerListening.store (true);
    {
        TunerView hidden (processor);
    }
    EXPECT_TRUE (processor.tunerListening.load());
}

// Pixels at the needle's computed place: the needle's colour follows the cents.
TEST (TunerPage, NeedleIsDrawnWhereTheCentsPutIt)
{
    TunerThroughProcessor input (48000.0);
    const juce::Rectangle<int> bounds (0, 0, 1068, 358);
    const float gy = 40.0f + 140.0f, gw = 0.76f * 1068.0f, gx = 0.12f * 1068.0f + gw / 2.0f;

    struct Case { double detune; juce::uint32 colour; };
    const Case cases[] { { 0.0, 0xff5bd66b }, { 10.0, 0xfff2c94b }, { -25.0, 0xffff3b2f }, { 40.0, 0xffff3b2f } };
    for (const auto& c : cases)
    {
        input.play ({ { hzOf (45.0 + c.detune / 100.0) } }, input.windowSeconds());
        TunerView page (input.processor);
        page.setBounds (bounds);
        page.analyse();
        ASSERT_FALSE (page.isIdle());
        const auto image = page.createComponentSnapshot (bounds, true, 1.0f);
        const int px = juce::roundToInt (gx + page.getCents() / 50.0f * gw / 2.0f);
        EXPECT_EQ (image.getPixelAt (px, (int) gy + 50).getARGB(), c.colour) << c.detune;
        // Clear of the needle: the in-tune zone or the background.
        const int away = juce::roundToInt (gx + (page.getCents() > 0 ? -45.0f : 45.0f) / 50.0f * gw / 2.0f);
        EXPECT_NE (image.getPixelAt (away, (int) gy + 50).getARGB(), c.colour) << c.detune;
    }

    TunerView idle (input.processor);
    idle.setBounds (bounds);
    const auto image = idle.createComponentSnapshot (bounds, true, 1.0f);
    for (int x = (int) (gx - gw / 2.0f); x < (int) (gx + gw / 2.0f); x += 3)
        for (const auto colour : { 0xff5bd66bu, 0xfff2c94bu, 0xffff3b2fu })
            ASSERT_NE (image.getPixelAt (x, (int) gy + 50).getARGB(), colour) << "idle page draws no needle, x " << x;
}
} // namespace

TEST (TunerPage, IdleHintReadsOnThePage)
{
    // "Play a single string" is the page's only text while nothing plays:
    // quieter than a reading, but at least 4.5 to 1 against the page.
    TunerThroughProcessor input (48000.0);
    TunerView idle (input.processor);
    idle.setBounds (0, 0, 1068, 358);
    ASSERT_TRUE (idle.isIdle());
    const float gy = 40.0f + 140.0f;
    const auto image = idle.createComponentSnapshot (idle.getLocalBounds(), true, 2.0f);
    const juce::Rectangle<float> readout (300.0f, gy + 86.0f, 468.0f, 24.0f);
    EXPECT_GE (grivo::test::textContrastIn (image, (readout * 2.0f).toNearestInt()), 4.5);
}
