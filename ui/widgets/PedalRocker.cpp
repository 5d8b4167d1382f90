/*
 * Draws a two-part rocker and throws its parameter to the opposite end on a click. The click reads
 * position but doesn't change it; the attachment's callback does that, then repaints and calls
 * onChange.
 */
#include "ui/widgets/PedalRocker.h"

#include "ui/look/Shades.h"

namespace
{
using shades::black;
using shades::white;
} // namespace

PedalRocker::PedalRocker (juce::RangedAudioParameter& p, juce::Colour c) : parameter (p), colour (c)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        // Stored on 0..1 so that painting and clicking work for any range: on a linear range of 0
        // to 10, a value of 7 becomes 0.7.
        position = parameter.convertTo0to1 (value);
        repaint();
        if (onChange)
            onChange();
    });
    attachment->sendInitialUpdate();
}

PedalRocker::~PedalRocker()
{
    // onChange is declared after the attachment and would be destroyed before it, so the callbacks
    // must end here.
    attachment.reset();
}

void PedalRocker::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (black (0xd9));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const auto iw = juce::jmax (0.0f, w - 5.0f), ih = juce::jmax (0.0f, h - 5.0f);
    const juce::Rectangle<float> left (2.5f, 2.5f, iw / 2.0f, ih), right (2.5f + iw / 2.0f, 2.5f, iw - iw / 2.0f, ih);
    // From the midpoint up the right half is down, and below it the left half.
    const bool leftRaised = position >= 0.5f;
    const auto raised = leftRaised ? left : right, pressed = leftRaised ? right : left;

    g.setGradientFill (juce::ColourGradient::vertical (colour.brighter (0.25f), raised.getY(),
                                                       colour.darker (0.15f), raised.getBottom()));
    g.fillRoundedRectangle (raised, 2.0f);
    // The pressed half sinks into shadow, so which end is down reads at a
    // glance beside the printed positions.
    g.setGradientFill (juce::ColourGradient::vertical (colour.darker (0.9f), pressed.getY(),
                                                       colour.darker (0.45f), pressed.getBottom()));
    g.fillRoundedRectangle (pressed, 2.0f);

    if (raised.getWidth() - 4.0f > 0.0f)
    {
        g.setColour (white (0x59));
        g.fillRect (juce::Rectangle<float> (raised.getX() + 2.0f, 3.0f, raised.getWidth() - 4.0f, 1.0f));
    }
    if (1.5f + ih - 3.5f > 0.0f)
    {
        g.setColour (black (0x59));
        g.fillRect (juce::Rectangle<float> ((float) (int) (2.5f + iw / 2.0f), 3.5f, 1.0f, 1.5f + ih - 3.5f));
    }
}

void PedalRocker::mouseDown (const juce::MouseEvent&)
{
    // The attachment expects real units, so the end is converted back. A position between the ends
    // goes to the far one: 0.7 goes to 0, 0.3 to 1.
    attachment->setValueAsCompleteGesture (parameter.convertFrom0to1 (position >= 0.5f ? 0.0f : 1.0f));
}
