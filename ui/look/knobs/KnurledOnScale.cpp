/*
 * Paints the dot scale, a knurled body and a fixed brushed disc, with the dark pointer lying on
 * the disc. Only the pointer follows the angle, and it must be drawn last or the disc would cover
 * it.
 */
#include "ui/look/knobs/KnobStyles.h"

namespace knobs::drawing
{
void drawKnurledOnScale (juce::Graphics& g, const Knob& k, Colour ink, int steps)
{
    drawPanelScale (g, k.c, k.s, k.start, k.end, ink, steps);

    const auto Z = 0.76f * k.r;
    const auto body = knurled (k.c, 48, 0.0175f, Z, 480);
    shadowFor (g, body, Z);
    gradient (g, Colour (0xff3a3a3e), { k.c.x - 0.5f * Z, k.c.y - Z }, Colour (0xff070708), { k.c.x + 0.4f * Z, k.c.y + Z });
    g.fillPath (body);
    g.setColour (white (0x38));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    const auto Rd = 0.8f * Z;
    brushedDisc (g, circle (k.c, Rd), Colour (0xffbfc3c9));

    g.setColour (Colour (0xff111113));
    g.fillPath (roundedBar (-0.035f * Z, -0.95f * Rd, 0.07f * Z, 0.55f * Rd, 0.035f * Z), pointerAt (k.c, k.angle));
}
} // namespace knobs::drawing
