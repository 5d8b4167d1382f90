/*
 * Paints a ring of ticks with an arrow before the first, then a body whose outline itself narrows
 * into a pointer. That outline is computed around the origin and then turned and moved into place,
 * so shadow, fill and rim share one path.
 */
#include "ui/look/knobs/KnobStyles.h"

#include <cmath>

namespace knobs::drawing
{
void drawPointerKnob (juce::Graphics& g, const Knob& k, Colour ink)
{
    const auto c = k.c;
    g.setColour (ink.withAlpha ((juce::uint8) 0xbf));
    for (int j = 0; j <= 20; ++j)
        radialLine (g, c, k.start + (float) j / 20.0f * (k.end - k.start),
                    juce::jmax (0.0f, k.r - 1.0f - 0.06f * k.s), juce::jmax (0.0f, k.r - 1.0f), 1.0f);

    // A small arrow just before the first mark, pointing inwards.
    Path marker;
    // The tip is at the top of the shape, so the extra half turn makes it face the centre.
    marker.addTriangle (0.0f, -0.05f * k.s, -0.04f * k.s, 0.035f * k.s, 0.04f * k.s, 0.035f * k.s);
    const auto markerAngle = k.start - 0.16f;
    g.setColour (ink);
    g.fillPath (marker, pointerAt (polar (c, juce::jmax (0.0f, k.r - 1.0f - 0.02f * k.s), markerAngle), markerAngle + pi));

    const auto R = 0.78f * k.r;
    Path body;
    for (int j = 0; j <= 120; ++j)
    {
        const auto t = 2.0f * pi * (float) j / 120.0f;
        // The fourth power keeps the bulge narrow: the radius is R at the tip, 0.775 R at 45
        // degrees and 0.7 R from 90 degrees on. Clamping the cosine comes first, because an even
        // power would otherwise raise a second tip at the back.
        const auto bulge = std::pow (juce::jmax (std::cos (t), 0.0f), 4.0f);
        const auto p = polar ({}, R * (0.7f + 0.3f * bulge), t);
        if (j == 0)
            body.startNewSubPath (p);
        else
            body.lineTo (p);
    }
    body.closeSubPath();
    body.applyTransform (pointerAt (c, k.angle));

    shadowFor (g, body, R);
    gradient (g, Colour (0xff35363a), { c.x - 0.5f * R, c.y - 0.8f * R }, Colour (0xff060607), { c.x + 0.4f * R, c.y + 0.8f * R });
    g.fillPath (body);
    g.setColour (white (0x24));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient::vertical (white (0x1a), c.y - 0.55f * R, black (0x26), c.y + 0.55f * R));
    g.fillEllipse (circle (c, 0.55f * R));

    g.setColour (Colour (0xfff2f2ee));
    g.fillPath (roundedBar (-0.035f * R, -0.98f * R, 0.07f * R, 0.52f * R, 0.035f * R), pointerAt (c, k.angle));
}
} // namespace knobs::drawing
