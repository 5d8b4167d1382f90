/*
 * Paints tick marks for a continuous or stepped scale, then a smooth dome with a rim, a soft sheen
 * and a pointer bar. The dome and its light are fixed, and the pointer alone shows the angle.
 */
#include "ui/look/knobs/KnobStyles.h"

namespace knobs::drawing
{
void drawSmoothBlack (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, int steps)
{
    g.setColour (ink.withAlpha ((juce::uint8) 0xe6));
    const auto outer = juce::jmax (0.0f, s / 2.0f - 1.0f);
    if (steps < 2)
    {
        for (int k = 0; k <= 10; ++k)
        {
            // With s = 100 the ticks end at 49; the long ones at 0, 5 and 10 begin at 37 and the
            // others at 42. The dome's radius is 36, so it just clears them.
            const bool major = k % 5 == 0;
            radialLine (g, c, start + (float) k / 10.0f * (end - start),
                        juce::jmax (0.0f, outer - s * (major ? 0.12f : 0.07f)), outer, major ? 1.4f : 1.0f);
        }
    }
    else
    {
        for (int k = 0; k < steps; ++k)
            radialLine (g, c, start + (float) k / (float) (steps - 1) * (end - start), juce::jmax (0.0f, outer - 0.12f * s), outer, 1.4f);
    }

    const auto R = 0.36f * s;
    const auto body = circlePath (c, R);
    shadowFor (g, body, R);
    gradient (g, Colour (0xff2e2f33), { c.x - 0.4f * R, c.y - 0.9f * R }, Colour (0xff050506), { c.x + 0.5f * R, c.y + R }, true);
    g.fillPath (body);

    g.setColour (white (0x29));
    g.drawEllipse (c.x - R + 0.6f, c.y - R + 0.6f, juce::jmax (0.0f, 2.0f * R - 1.2f), juce::jmax (0.0f, 2.0f * R - 1.2f), 1.0f);

    gradient (g, white (0x47), { c.x - 0.35f * R, c.y - 0.55f * R }, white (0), { c.x - 0.35f * R, c.y - 0.05f * R });
    g.fillEllipse (Rectangle<float> (1.1f * R, 0.62f * R).withCentre ({ c.x - 0.22f * R, c.y - 0.45f * R }));

    g.setColour (Colour (0xfff2f2ee));
    g.fillPath (roundedBar (-0.06f * R, -0.94f * R, 0.12f * R, 0.5f * R, 0.06f * R), pointerAt (c, angle));
}
} // namespace knobs::drawing
