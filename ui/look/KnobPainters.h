#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knobs the window's rotary sliders are drawn as: the plain knob and the
// amplifier knobs of the themed panels, chosen by the slider's properties
// (AmpLookAndFeel.h lists them). AmpLookAndFeel measures the knob; these
// draw it, each style in a file of its own under knobs/, on the drawing
// pieces they share (knobs/KnobDrawing.h).
namespace knobs
{
// A knob in its square: centre, the square's side and half of it, the
// pointer's angle, the scale's first and last angles (0 straight up,
// clockwise) and the position along it (0..1).
struct Knob
{
    juce::Point<float> c;
    float s, r, angle, start, end, pos;
};

// Draws the knob `properties` choose ("style", "kstyle", "ink", "cap",
// "numbers", "steps").
void paint (juce::Graphics& g, const Knob& k, juce::Rectangle<float> square, const juce::NamedValueSet& properties);
} // namespace knobs
