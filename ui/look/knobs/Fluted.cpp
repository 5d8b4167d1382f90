/*
 * Paints a fluted body over the dot scale, then the ridges and pointer, and last the tinted cap.
 * The edge, the cap and the gradients do not turn; the ridges and the pointer line show the angle.
 */
#include "ui/look/knobs/KnobStyles.h"

namespace knobs::drawing
{
void drawFluted (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, Colour cap)
{
    drawPanelScale (g, c, s, start, end, ink);

    const auto R = 0.37f * s;
    const auto body = knurled (c, 30, 0.0225f, R, 480);
    shadowFor (g, body, R);
    gradient (g, Colour (0xff3a3a3f), { c.x - 0.5f * R, c.y - R }, Colour (0xff060607), { c.x + 0.4f * R, c.y + R });
    g.fillPath (body);
    g.setColour (white (0x33));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // The ridges end at 0.92 R, inside the edge's valleys at 0.955 R, so no line sticks out of the
    // body.
    ridgeShading (g, c, angle, 30, 0.72f * R, 0.92f * R, 0.05f * R, 0.04f, 0.12f, 0.3f);

    g.setColour (Colour (0xfff4f2ec));
    g.fillPath (roundedBar (-0.04f * R, -0.98f * R, 0.08f * R, 0.32f * R, 0.04f * R), pointerAt (c, angle));

    // The cap's radius is 0.62 R and the pointer's inner end lies at 0.66 R, so the cap drawn over
    // it leaves the line whole.
    const auto D = 1.24f * R;
    const Point<float> p (c.x - D / 2.0f, c.y - D / 2.0f);
    g.setColour (black (0x80));
    g.fillEllipse (p.x - 1.5f, p.y - 1.5f, D + 3.0f, D + 3.0f);
    gradient (g, cap.brighter (0.25f), p, cap.darker (0.35f), p + Point<float> (D, D));
    g.fillEllipse (p.x, p.y, D, D);
    g.setColour (white (0x40));
    g.drawEllipse (p.x + 0.8f, p.y + 0.8f, juce::jmax (0.0f, D - 1.6f), juce::jmax (0.0f, D - 1.6f), 1.0f);
}
} // namespace knobs::drawing
