/*
 * Draws a round cap inside a fixed ring of the numbers 0 to 10, working inwards from numbers and
 * ticks to the cap, its face and the pointer, so that each layer covers the one before; only the
 * pointer follows the knob's angle.
 */
#include "ui/look/knobs/KnobStyles.h"

#include "text/UiFont.h"

namespace knobs::drawing
{
void drawCapInNumberRing (juce::Graphics& g, const Knob& k, Colour ink, Colour cap)
{
    const auto c = k.c;
    const auto r = k.r;
    g.setFont (uiFont (juce::jmin (juce::jmax (0.1f * k.s, 7.0f), 11.0f), true));
    g.setColour (ink);
    for (int n = 0; n <= 10; ++n)
    {
        const auto a = k.start + (float) n / 10.0f * (k.end - k.start);
        const auto p = polar (c, juce::jmax (0.0f, r - 6.0f), a);
        g.drawText (juce::String (n), Rectangle<float> (p.x - 8.0f, p.y - 6.0f, 16.0f, 12.0f), juce::Justification::centred, false);
        radialLine (g, c, a, juce::jmax (0.0f, r - 16.0f), juce::jmax (0.0f, r - 13.0f), 1.1f);
    }

    // The cap ends one unit inside the ticks: with r = 40 the numbers centre at 34, the ticks run
    // from 24 to 27 and the cap's radius is 23. At r = 17 or less it is zero.
    const auto Rk = juce::jmax (0.0f, r - 17.0f);
    const auto body = circlePath (c, Rk);
    shadowFor (g, body, Rk);
    gradient (g, cap.brighter (0.25f), { c.x - 0.6f * Rk, c.y - 0.8f * Rk }, cap.darker (0.3f), { c.x + 0.6f * Rk, c.y + Rk });
    g.fillPath (body);
    g.setColour (black (0x59));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    const auto face = circle (c, Rk).reduced (0.14f * Rk);
    gradient (g, cap.brighter (0.4f), face.getTopLeft(), cap.darker (0.1f), face.getBottomRight());
    g.fillEllipse (face);

    g.setColour (Colour (0xff141416));
    g.fillPath (roundedBar (-0.05f * Rk, -0.96f * Rk, 0.1f * Rk, 0.7f * Rk, 0.05f * Rk), pointerAt (c, k.angle));
}
} // namespace knobs::drawing
