/*
 * Paints a track arc, a value arc from the start to the current angle, and a round body with a
 * pointer bar. The arcs and the pointer are placed from k.c but the body from the square, so both
 * must share one centre.
 */
#include "ui/look/knobs/KnobStyles.h"

#include "text/UiFont.h"

namespace knobs::drawing
{
void drawPlainKnob (juce::Graphics& g, const Knob& k, Rectangle<float> square)
{
    if (k.r - 3.0f > 0.0f)
    {
        const juce::PathStrokeType stroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        Path track, value;
        track.addCentredArc (k.c.x, k.c.y, k.r - 3.0f, k.r - 3.0f, 0.0f, k.start, k.end, true);
        value.addCentredArc (k.c.x, k.c.y, k.r - 3.0f, k.r - 3.0f, 0.0f, k.start, k.angle, true);
        g.setColour (Colour (0xff2d2c31));
        g.strokePath (track, stroke);
        g.setColour (col::lamp);
        g.strokePath (value, stroke);
    }

    const auto d = juce::jmax (0.0f, k.s - 18.0f);
    const Rectangle<float> body (square.getX() + 9.0f, square.getY() + 9.0f, d, d);
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff3b3a40), body.getY(), Colour (0xff17161a), body.getBottom()));
    g.fillEllipse (body);

    g.setColour (col::ink);
    // The bar starts 3 units inside the body's edge: with d = 60 it runs from 27 to 10.2 out from
    // the centre.
    g.fillPath (roundedBar (-1.25f, 3.0f - d / 2.0f, 2.5f, 0.28f * d, 1.2f), pointerAt (k.c, k.angle));
}
} // namespace knobs::drawing
