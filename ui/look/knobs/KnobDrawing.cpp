/*
 * Supplies the shared geometry and paint steps from which the knob styles are assembled. Points
 * come from polar, turned shapes from pointerAt, and circles and bars from helpers that clamp
 * negative sizes. Functions that take a Graphics leave its colour or gradient changed, so a caller
 * sets its own fill before drawing further.
 */
#include "ui/look/knobs/KnobDrawing.h"

#include <cmath>

namespace knobs::drawing
{
Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
Colour whiteAt (float opacity) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)); }
Colour blackAt (float opacity) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)); }

Point<float> polar (Point<float> c, float q, float a) { return c.getPointOnCircumference (q, a); }

juce::AffineTransform pointerAt (Point<float> c, float angle)
{
    // Rotation must come first: it turns the shape about the origin, and the translation then
    // carries it to c. The other way round, the shape would swing around the panel's origin.
    return juce::AffineTransform::rotation (angle).translated (c.x, c.y);
}

Rectangle<float> circle (Point<float> c, float radius)
{
    const auto d = juce::jmax (0.0f, 2.0f * radius);
    return Rectangle<float> (d, d).withCentre (c);
}

Path circlePath (Point<float> c, float radius)
{
    Path p;
    p.addEllipse (circle (c, radius));
    return p;
}

Path roundedBar (float x, float y, float w, float h, float corner)
{
    Path p;
    p.addRoundedRectangle (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h), juce::jmax (0.0f, corner));
    return p;
}

void radialLine (juce::Graphics& g, Point<float> c, float angle, float from, float to, float thickness)
{
    g.drawLine (juce::Line<float> (polar (c, from, angle), polar (c, to, angle)), thickness);
}

void gradient (juce::Graphics& g, Colour c1, Point<float> p1, Colour c2, Point<float> p2, bool radial)
{
    g.setGradientFill (juce::ColourGradient (c1, p1, c2, p2, radial));
}

void shadowFor (juce::Graphics& g, const Path& path, float R)
{
    // The framework's shadow wants a blur of at least one unit; knobs that
    // small have no visible shadow anyway.
    const auto blur = (int) (0.22f * R);
    if (blur < 1)
        return;
    juce::DropShadow (black (0x8c), blur, { (int) (0.05f * R), (int) (0.12f * R) }).drawForPath (g, path);
}

void brushedDisc (juce::Graphics& g, Rectangle<float> bounds, Colour colour)
{
    // Only the width sets the radius, so the bounds should be square for the rings to fit the
    // disc.
    const auto R = bounds.getWidth() / 2.0f;
    if (R <= 0.0f)
        return;
    const auto e = bounds.getCentre();

    gradient (g, colour.brighter (0.5f), bounds.getTopLeft(), colour.darker (0.45f), bounds.getBottomRight());
    g.fillEllipse (bounds);

    // Each ring is as thick as the spacing, so light and dark ones touch. The last ends at 13.5/14
    // of R, within the disc.
    for (int k = 1; k <= 13; ++k)
    {
        g.setColour ((k % 2 == 1 ? juce::Colours::white : juce::Colours::black).withAlpha ((juce::uint8) 0x0d));
        g.drawEllipse (circle (e, (float) k * R / 14.0f), R / 14.0f);
    }

    gradient (g, white (0x73), { e.x - 0.3f * R, e.y - 0.4f * R }, white (0), { e.x + 0.2f * R, e.y + 0.2f * R }, true);
    g.fillEllipse (bounds.reduced (0.05f * R));

    g.setColour (black (0x73));
    g.drawEllipse (bounds.expanded (0.5f), 1.0f);
}

void drawPanelScale (juce::Graphics& g, Point<float> c, float s, float start, float end, Colour colour, int steps)
{
    g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
    // Fewer than two steps means a continuous scale of eleven dots, which also keeps the division
    // below from meeting zero. With steps = 3, last is 2 and the dots stand at 0, 1/2 and 1 of the
    // sweep.
    const auto last = steps >= 2 ? steps - 1 : 10;
    for (int k = 0; k <= last; ++k)
    {
        const auto p = polar (c, juce::jmax (0.0f, s / 2.0f - 3.0f), start + (float) k / (float) last * (end - start));
        g.fillEllipse (circle (p, steps >= 2 || k % 5 == 0 ? 2.6f : 1.7f));
    }
}

Path knurled (Point<float> c, int n, float d, float R, int N)
{
    Path p;
    p.startNewSubPath (c.x, c.y - R);
    for (int j = 1; j <= N; ++j)
    {
        const auto a = 2.0f * pi * (float) j / (float) N;
        // The radius swings between R on a crest and R (1 - 2d) in a valley: R = 40 with d = 0.015
        // runs from 40 to 38.8. N should be a multiple of n and several times larger, or the
        // ripples come out uneven.
        p.lineTo (polar (c, R * ((1.0f - d) + d * std::cos ((float) n * a)), a));
    }
    p.closeSubPath();
    return p;
}

void ridgeShading (juce::Graphics& g, Point<float> c, float angle, int count, float from, float to, float thickness,
                   float lightBase, float lightGain, float shade)
{
    for (int k = 0; k < count; ++k)
    {
        const auto a = angle + 2.0f * pi * (float) k / (float) count;
        // Since a includes the knob's angle, the lines turn while the light stays fixed. v runs
        // from -1 to 1; a lightBase of 0.05 and a lightGain of 0.13 give at most 0.18 white.
        const auto v = std::cos (a + 3.0f * pi / 4.0f);
        g.setColour (v > 0.0f ? whiteAt (lightBase + lightGain * v) : blackAt (shade * std::abs (v)));
        radialLine (g, c, a, from, to, thickness);
    }
}
} // namespace knobs::drawing
