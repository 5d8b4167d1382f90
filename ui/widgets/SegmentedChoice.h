#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A choice parameter as a row of segments, or a two-state parameter as a
// toggle: a push key with its caption above (`keyLook`), a slide switch with
// its caption beside it (a `label` set), or a bat-handle toggle reading "ON".
class SegmentedChoice : public juce::Component
{
public:
    SegmentedChoice (juce::RangedAudioParameter& parameter, juce::StringArray options, bool toggle);
    ~SegmentedChoice() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::StringArray options;
    int selected = 0;
    bool toggle = false;

    // Set by the owner after construction, followed by repaint(); toggles only.
    juce::String label;
    juce::Colour labelColour { 0xffeeeeee };
    bool keyLook = false;

    // The slide switch's pilot lamp, after its label (local units).
    juce::Rectangle<float> slideLampArea() const;

    // The segment a click at local x selects (segmented look).
    int segmentAt (int x) const;

    // The push key's caption, a word a line: its capitals at least 7 units
    // high (at 8.5 they were 5, too small to read at the window's scale 1).
    static constexpr float keyCaptionHeight = 11.5f;
    // Whether a push key of this width shows its caption whole, a word a
    // line at most, in the window's face (the Japanese face in Japanese).
    static bool keyCaptionFits (const juce::String& caption, int width);

    // The least room, in units, between a segment's text and its edges;
    // a text too long for it is set smaller.
    static constexpr float segmentMargin = 5.0f;

private:
    void paintSegments (juce::Graphics&) const;
    void paintKey (juce::Graphics&) const;
    void paintSlide (juce::Graphics&) const;
    void paintBatHandle (juce::Graphics&) const;

    std::unique_ptr<juce::ParameterAttachment> attachment;
};
