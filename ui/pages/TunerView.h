#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "amp/tuner/PitchDetector.h"
#include "ui/faces/CachedPicture.h"

#include <string>
#include <vector>

class GrivoProcessor;

// The TUNER page: note, octave and cents of one played string against an
// adjustable A4, a needle over -50..+50 cents, and a switch that mutes the
// output while the page shows. The analysis reads the processor's tuner ring
// on the message thread; the editor's timer calls analyse() every second tick.
class TunerView : public juce::Component
{
public:
    explicit TunerView (GrivoProcessor& processor);
    ~TunerView() override;

    // The processor feeds the tuner's ring only while the page shows.
    void visibilityChanged() override;

    // One analysis of the newest ring samples: shows the note when a pitch is
    // accepted, counts a miss otherwise, and repaints.
    void analyse();

    // The "Mute output" switch: the editor mutes the output with it while the
    // page shows.
    bool isMuteOutputOn() const { return muteToggle.getToggleState(); }

    // The first pass's pitch is trusted only when its confidence is above this.
    static bool isAccepted (float hz, float firstConfidence) { return hz > 0.0f && firstConfidence > 0.75f; }

    // A pitch whose fundamental is more than 20 dB below its strongest
    // harmonic is a chord's common period (or an octave error), not a string.
    static constexpr float leastFundamentalShare = 0.1f;

    // The analysis's band. Its top reaches the 24th fret of a guitar's top
    // string (E6, 1318.5 Hz) played 30 cents sharp: a band ending below the
    // fundamental reads the note an octave low.
    static constexpr float lowestHz = 30.0f;
    static constexpr float highestHz = 1400.0f;

    // What the page shows; idle ("-") after 8 analyses without a pitch.
    float getA4() const { return a4; }
    float getCents() const { return cents; }
    float getFrequency() const { return frequency; }
    const std::string& getNoteName() const { return noteName; }
    int getOctave() const { return octave; }
    int getMisses() const { return misses; }
    bool isIdle() const { return misses >= 8; }
    juce::Colour needleColour() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Children, public for the editor's page wiring and for tests.
    juce::TextButton minusButton { "-" };
    juce::TextButton plusButton { "+" };
    juce::ToggleButton muteToggle;

private:
    // Steps after the ring copy: the two passes, acceptance, note and smoothing.
    void analyseWindow (int n, double rate);
    bool listening = false; // this page showed last and raised the processor's flag

    // Where the note sits (nx, ny) and the gauge's centre line, top and width.
    struct Gauge
    {
        float nx, ny, x, y, width;
    };
    Gauge gaugeGeometry() const;
    void paintStaticFace (juce::Graphics&) const;

    GrivoProcessor& processor;
    amp::PitchDetector detector;
    std::vector<float> filtered;
    std::vector<float> samples;
    float a4 = 440.0f;
    float cents = 0.0f;
    float frequency = 0.0f;
    std::string noteName;
    int octave = 0;
    int misses = 100;
    juce::Rectangle<int> a4Box;
    CachedPicture staticFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerView)
};
