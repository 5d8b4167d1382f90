#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's look: dark toggles, combo boxes and faders, and rotary sliders
// drawn as amplifier knobs. A slider's owner chooses the knob through the
// slider's properties:
//   "style"   rotary: "amp" for the themed knobs, anything else the plain knob;
//             linear: "hidden" draws nothing, "fader" the vertical fader
//   "ink"     ARGB (64-bit integer) of scale marks, numbers and markers
//   "cap"     ARGB of the knob body or cap, for the styles that tint it
//   "kstyle"  knob style 1..8; anything else the default knob
//   "numbers" scale of the default knob: 0 dots, 2 even numbers, else numbers with ticks
//   "steps"   style 5: marks of a stepped control (below 2 the continuous scale)
class AmpLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AmpLookAndFeel();
    ~AmpLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Tooltips in the window's font: the framework lays them out in a fixed
    // font of its own, whose face has no Japanese glyphs.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};
