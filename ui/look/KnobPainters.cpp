#include "ui/look/KnobPainters.h"

#include "text/UiFont.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Path;
using juce::Point;
using juce::Rectangle;
using knobs::Knob;

constexpr float pi = juce::MathConstants<float>::pi;

Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
Colour whiteAt (float opacity) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)); }
Colour blackAt (float opacity) { return juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, opacity)); }

// The point at radius q and angle a around c (0 straight up, clockwise).
Point<float> polar (Point<float> c, float q, float a) { return c.getPointOnCircumference (q, a); }

// Paths defined around the origin pointing up are drawn turned to the knob's
// angle and moved to its centre.
juce::AffineTransform pointerAt (Point<float> c, float angle)
{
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

void gradient (juce::Graphics& g, Colour c1, Point<float> p1, Colour c2, Point<float> p2, bool radial = false)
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
    const auto R = bounds.getWidth() / 2.0f;
    if (R <= 0.0f)
        return;
    const auto e = bounds.getCentre();

    gradient (g, colour.brighter (0.5f), bounds.getTopLeft(), colour.darker (0.45f), bounds.getBottomRight());
    g.fillEllipse (bounds);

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

// Eleven dots for a continuous knob; a stepped knob (steps >= 2) gets one
// large dot per position, so a three-way switch does not read as a dial.
void drawPanelScale (juce::Graphics& g, Point<float> c, float s, float start, float end, Colour colour, int steps = 0)
{
    g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
    const auto last = steps >= 2 ? steps - 1 : 10;
    for (int k = 0; k <= last; ++k)
    {
        const auto p = polar (c, juce::jmax (0.0f, s / 2.0f - 3.0f), start + (float) k / (float) last * (end - start));
        g.fillEllipse (circle (p, steps >= 2 || k % 5 == 0 ? 2.6f : 1.7f));
    }
}

// A knurled edge: n ripples of depth d on radius R, traced through N points.
Path knurled (Point<float> c, int n, float d, float R, int N)
{
    Path p;
    p.startNewSubPath (c.x, c.y - R);
    for (int j = 1; j <= N; ++j)
    {
        const auto a = 2.0f * pi * (float) j / (float) N;
        p.lineTo (polar (c, R * ((1.0f - d) + d * std::cos ((float) n * a)), a));
    }
    p.closeSubPath();
    return p;
}

// Light from the upper left: the ridges facing it shine, the others shade.
void ridgeShading (juce::Graphics& g, Point<float> c, float angle, int count, float from, float to, float thickness,
                   float lightBase, float lightGain, float shade)
{
    for (int k = 0; k < count; ++k)
    {
        const auto a = angle + 2.0f * pi * (float) k / (float) count;
        const auto v = std::cos (a + 3.0f * pi / 4.0f);
        g.setColour (v > 0.0f ? whiteAt (lightBase + lightGain * v) : blackAt (shade * std::abs (v)));
        radialLine (g, c, a, from, to, thickness);
    }
}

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
    g.fillPath (roundedBar (-1.25f, 3.0f - d / 2.0f, 2.5f, 0.28f * d, 1.2f), pointerAt (k.c, k.angle));
}

void drawNumberedSkirt (juce::Graphics& g, const Knob& k, Colour ink)
{
    const auto cx = k.c.x, cy = k.c.y, r = k.r;
    Path index;
    index.addTriangle (cx - 3.2f, cy - r - 0.5f, cx + 3.2f, cy - r - 0.5f, cx, cy - 0.94f * r - 1.0f);
    g.setColour (ink.withAlpha ((juce::uint8) 0xd9));
    g.fillPath (index);

    const auto R = 0.94f * r;
    const auto skirt = circlePath (k.c, R);
    shadowFor (g, skirt, R);
    gradient (g, Colour (0xff35353a), { cx - 0.5f * R, cy - R }, Colour (0xff050506), { cx + 0.4f * R, cy + R });
    g.fillPath (skirt);
    g.setColour (white (0x2e));
    g.strokePath (skirt, juce::PathStrokeType (1.0f));

    // The numbers turn with the skirt, so the current setting stands under the index.
    g.setColour (Colour (0xfff2efe6));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jmax (0.1f, 0.25f * R), juce::Font::bold));
    for (int n = 1; n <= 10; ++n)
    {
        juce::Graphics::ScopedSaveState turned (g);
        g.addTransform (pointerAt (k.c, (k.end - k.start) * (k.pos - (float) n / 10.0f)));
        g.drawText (juce::String (n), Rectangle<float> (-0.3f * R, -0.95f * R, 0.6f * R, 0.26f * R),
                    juce::Justification::centred, false);
    }

    const auto W = 0.62f * R;
    const auto cap = knurled (k.c, 24, 0.015f, W, 480);
    g.setColour (black (0x80));
    g.fillPath (cap, juce::AffineTransform::translation (0.0f, 0.06f * W));
    gradient (g, Colour (0xff2e2e33), { cx - W, cy - W }, Colour (0xff070708), { cx + W, cy + W });
    g.fillPath (cap);
    g.setColour (white (0x1f));
    g.strokePath (cap, juce::PathStrokeType (1.0f));

    brushedDisc (g, circle (k.c, 0.65f * W), Colour (0xffc4c7cc));
}

void drawChickenHead (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, Colour cap)
{
    drawPanelScale (g, c, s, start, end, ink);

    const auto H = 0.4f * s;
    const auto base = circlePath (c, H / 2.0f);
    shadowFor (g, base, H);
    gradient (g, cap.darker (0.15f), { c.x - H / 2.0f, c.y - H / 2.0f }, cap.darker (0.65f), { c.x + H / 2.0f, c.y + H / 2.0f });
    g.fillPath (base);
    g.setColour (black (0x59));
    g.strokePath (base, juce::PathStrokeType (1.0f));

    Path body;
    body.startNewSubPath (0.0f, -1.02f * H);
    body.cubicTo (0.105f * H, -0.95f * H, 0.3f * H, -0.35f * H, 0.315f * H, 0.0f);
    body.cubicTo (0.33f * H, 0.32f * H, 0.21f * H, 0.62f * H, 0.0f, 0.64f * H);
    body.cubicTo (-0.21f * H, 0.62f * H, -0.33f * H, 0.32f * H, -0.315f * H, 0.0f);
    body.cubicTo (-0.3f * H, -0.35f * H, -0.105f * H, -0.95f * H, 0.0f, -1.02f * H);
    body.closeSubPath();
    body.applyTransform (pointerAt (c, angle));

    shadowFor (g, body, 0.8f * H);
    gradient (g, cap.brighter (0.25f), { c.x - 0.6f * H, c.y - 0.8f * H }, cap.darker (0.35f), { c.x + 0.5f * H, c.y + 0.7f * H });
    g.fillPath (body);

    Path ridge;
    ridge.startNewSubPath (0.0f, -0.92f * H);
    ridge.lineTo (0.0f, 0.5f * H);
    g.setColour (white (0x59));
    g.strokePath (ridge, juce::PathStrokeType (0.05f * H, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  pointerAt (c, angle));
    g.setColour (black (0x59));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // The index stays readable: light on a dark cap, dark on a light one.
    g.setColour (cap.getPerceivedBrightness() < 0.3f ? Colour (0xffd9dadc) : black (0x8c));
    g.fillPath (roundedBar (-1.0f, -0.95f * H, 2.0f, 0.4f * H, 1.0f), pointerAt (c, angle));
}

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

    ridgeShading (g, c, angle, 30, 0.72f * R, 0.92f * R, 0.05f * R, 0.04f, 0.12f, 0.3f);

    g.setColour (Colour (0xfff4f2ec));
    g.fillPath (roundedBar (-0.04f * R, -0.98f * R, 0.08f * R, 0.32f * R, 0.04f * R), pointerAt (c, angle));

    const auto D = 1.24f * R;
    const Point<float> p (c.x - D / 2.0f, c.y - D / 2.0f);
    g.setColour (black (0x80));
    g.fillEllipse (p.x - 1.5f, p.y - 1.5f, D + 3.0f, D + 3.0f);
    gradient (g, cap.brighter (0.25f), p, cap.darker (0.35f), p + Point<float> (D, D));
    g.fillEllipse (p.x, p.y, D, D);
    g.setColour (white (0x40));
    g.drawEllipse (p.x + 0.8f, p.y + 0.8f, juce::jmax (0.0f, D - 1.6f), juce::jmax (0.0f, D - 1.6f), 1.0f);
}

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

void drawSmoothBlack (juce::Graphics& g, Point<float> c, float s, float angle, float start, float end, Colour ink, int steps)
{
    g.setColour (ink.withAlpha ((juce::uint8) 0xe6));
    const auto outer = juce::jmax (0.0f, s / 2.0f - 1.0f);
    if (steps < 2)
    {
        for (int k = 0; k <= 10; ++k)
        {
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

void drawPointerKnob (juce::Graphics& g, const Knob& k, Colour ink)
{
    const auto c = k.c;
    g.setColour (ink.withAlpha ((juce::uint8) 0xbf));
    for (int j = 0; j <= 20; ++j)
        radialLine (g, c, k.start + (float) j / 20.0f * (k.end - k.start),
                    juce::jmax (0.0f, k.r - 1.0f - 0.06f * k.s), juce::jmax (0.0f, k.r - 1.0f), 1.0f);

    // A small arrow just before the first mark, pointing inwards.
    Path marker;
    marker.addTriangle (0.0f, -0.05f * k.s, -0.04f * k.s, 0.035f * k.s, 0.04f * k.s, 0.035f * k.s);
    const auto markerAngle = k.start - 0.16f;
    g.setColour (ink);
    g.fillPath (marker, pointerAt (polar (c, juce::jmax (0.0f, k.r - 1.0f - 0.02f * k.s), markerAngle), markerAngle + pi));

    const auto R = 0.78f * k.r;
    Path body;
    for (int j = 0; j <= 120; ++j)
    {
        const auto t = 2.0f * pi * (float) j / 120.0f;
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

void drawClearAcrylic (juce::Graphics& g, Point<float> c, float s, float angle, float, float, Colour)
{
    const auto R = 0.47f * s;
    const Point<float> p (c.x - R, c.y - R);
    const auto D = 2.0f * R;

    g.setColour (black (0x59));
    g.fillEllipse (p.x + 2.5f, p.y + 4.0f, D, D);
    g.setColour (black (0x2e));
    g.fillEllipse (p.x + 3.5f, p.y + 6.0f, D + 2.0f, D + 2.0f);

    gradient (g, white (0x4c), p, white (0x1a), p + Point<float> (D, D));
    g.fillEllipse (p.x, p.y, D, D);

    if (R > 0.0f)
    {
        for (int k = 0; k < 18; ++k)
        {
            const auto a = angle + 2.0f * pi * (float) k / 18.0f;
            Path facet;
            facet.addPieSegment (p.x, p.y, D, D, a, a + 0.19198623f, 0.7f);
            g.setColour (whiteAt (0.43f + 0.25f * std::cos (a + 3.0f * pi / 4.0f)));
            g.fillPath (facet);
        }
    }

    g.setColour (white (0xd9));
    g.drawEllipse (p.x + 0.6f, p.y + 0.6f, juce::jmax (0.0f, D - 1.2f), juce::jmax (0.0f, D - 1.2f), 1.3f);

    const Rectangle<float> lens (p.x + 0.3f * R, p.y + 0.3f * R, D - 0.6f * R, D - 0.6f * R);
    g.setColour (white (0x1a));
    g.fillEllipse (lens);
    g.setColour (white (0x8c));
    g.drawEllipse (lens, 1.1f);

    gradient (g, white (0x8c), { c.x - 0.4f * R, c.y - 0.6f * R }, white (0), c);
    g.fillEllipse (Rectangle<float> (0.8f * R, 0.45f * R).withCentre ({ c.x - 0.2f * R, c.y - 0.38f * R }));

    g.setColour (white (0xf2));
    g.fillPath (roundedBar (-0.05f * R, -0.92f * R, 0.1f * R, 0.7f * R, 0.05f * R), pointerAt (c, angle));
}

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

void drawDefaultKnob (juce::Graphics& g, const Knob& k, Colour ink, Colour cap, int numbers)
{
    const auto c = k.c;
    const auto r = k.r;
    const auto angleOf = [&] (int n) { return k.start + (float) n / 10.0f * (k.end - k.start); };
    float Rk = 0.0f;

    if (numbers == 0)
    {
        Rk = 0.8f * r;
        g.setColour (ink.withAlpha ((juce::uint8) 0xd9));
        for (int n = 0; n <= 10; ++n)
            g.fillEllipse (circle (polar (c, juce::jmax (0.0f, r - 3.0f), angleOf (n)), n % 5 == 0 ? 2.6f : 1.7f));
    }
    else if (numbers == 2)
    {
        Rk = 0.5f * r;
        // Full ink: the numbers are small, and at 65 % on the painted
        // panels' cream and gold they read under 4.5 to 1.
        g.setFont (uiFont (juce::jmin (juce::jmax (0.08f * k.s, 7.0f), 9.5f), false));
        g.setColour (ink);
        for (int n = 0; n <= 10; n += 2)
        {
            const auto p = polar (c, juce::jmax (0.0f, r - 4.0f), angleOf (n));
            g.drawText (juce::String (n), Rectangle<float> (p.x - 9.0f, p.y - 6.0f, 18.0f, 12.0f), juce::Justification::centred, false);
        }
    }
    else
    {
        Rk = 0.62f * r;
        g.setFont (uiFont (juce::jmin (juce::jmax (0.095f * k.s, 7.0f), 11.0f), true));
        g.setColour (ink);
        for (int n = 0; n <= 10; ++n)
        {
            if (n % 2 == 1)
            {
                radialLine (g, c, angleOf (n), juce::jmax (0.0f, r - 10.0f), juce::jmax (0.0f, r - 4.0f), 1.1f);
            }
            else
            {
                const auto p = polar (c, juce::jmax (0.0f, r - 6.0f), angleOf (n));
                g.drawText (juce::String (n), Rectangle<float> (p.x - 9.0f, p.y - 6.0f, 18.0f, 12.0f), juce::Justification::centred, false);
            }
        }
    }

    const auto body = knurled (c, 36, 0.015f, Rk, 360);
    shadowFor (g, body, Rk);
    gradient (g, Colour (0xff3d3d41), { c.x - 0.5f * Rk, c.y - Rk }, Colour (0xff09090a), { c.x + 0.4f * Rk, c.y + Rk });
    g.fillPath (body);
    if (ink.getPerceivedBrightness() > 0.5f)
    {
        g.setColour (white (0x38));
        g.strokePath (body, juce::PathStrokeType (1.2f));
    }

    ridgeShading (g, c, k.angle, 36, 0.8f * Rk, 0.98f * Rk, 0.035f * Rk, 0.05f, 0.13f, 0.25f);

    const auto top = circle (c, 0.81f * Rk);
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff2c2c30), top.getY(), Colour (0xff0e0e10), top.getBottom()));
    g.fillEllipse (top);
    g.setColour (white (0x14));
    g.drawEllipse (top.reduced (0.5f), 1.0f);

    const auto pointer = roundedBar (-0.035f * Rk, -0.97f * Rk, 0.07f * Rk, 0.3f * Rk, 0.035f * Rk);
    g.setColour (black (0x66));
    g.fillPath (pointer, pointerAt (c, k.angle).translated (0.6f, 1.0f));
    g.setColour (Colour (0xfff4f2ec));
    g.fillPath (pointer, pointerAt (c, k.angle));

    const auto Rd = 0.6f * Rk;
    const Point<float> p (c.x - Rd, c.y - Rd);
    const auto D = 2.0f * Rd;
    const Rectangle<float> capArea (p.x, p.y, D, D);

    g.setColour (black (0x73));
    g.fillEllipse (p.x - 0.03f * Rd, p.y + 0.05f * Rd - 0.03f * Rd, D + 0.06f * Rd, D + 0.06f * Rd);
    gradient (g, cap.brighter (0.55f), p, cap.darker (0.55f), p + Point<float> (D, D));
    g.fillEllipse (capArea);
    if (Rd > 0.0f)
    {
        for (int n = 1; n <= 15; ++n)
        {
            g.setColour ((n % 2 == 1 ? juce::Colours::white : juce::Colours::black).withAlpha ((juce::uint8) 0x0b));
            g.drawEllipse (circle (c, (float) n * Rd / 16.0f), Rd / 16.0f);
        }
    }
    gradient (g, white (0x8c), { c.x - 0.35f * Rd, c.y - 0.45f * Rd }, white (0), { c.x + 0.1f * Rd, c.y + 0.15f * Rd }, true);
    g.fillEllipse (capArea.reduced (0.06f * Rd));
    g.setColour (white (0x73));
    g.drawEllipse (capArea.reduced (juce::jmin (1.0f, Rd)), 1.0f);
    g.setColour (black (0x59));
    g.drawEllipse (capArea.expanded (0.5f), 1.0f);

    g.setColour (black (0x99));
    g.fillPath (roundedBar (-1.1f, -0.92f * Rd, 2.2f, 0.45f * Rd, 1.1f), pointerAt (c, k.angle));
}

Colour colourProperty (const juce::NamedValueSet& properties, const char* key, juce::uint32 fallback)
{
    return Colour ((juce::uint32) (juce::int64) properties.getWithDefault (key, (juce::int64) fallback));
}
} // namespace

namespace knobs
{
void paint (juce::Graphics& g, const Knob& k, Rectangle<float> square, const juce::NamedValueSet& properties)
{
    if (properties["style"].toString() != "amp")
    {
        drawPlainKnob (g, k, square);
        return;
    }

    const auto ink = colourProperty (properties, "ink", 0xff151515);
    const auto cap = colourProperty (properties, "cap", 0xffd9dadd);
    switch ((int) properties.getWithDefault ("kstyle", 0))
    {
        case 1: drawNumberedSkirt (g, k, ink); break;
        case 2: drawChickenHead (g, k.c, k.s, k.angle, k.start, k.end, ink, cap); break;
        case 3: drawFluted (g, k.c, k.s, k.angle, k.start, k.end, ink, cap); break;
        case 4: drawKnurledOnScale (g, k, ink, (int) properties.getWithDefault ("steps", 0)); break;
        case 5: drawSmoothBlack (g, k.c, k.s, k.angle, k.start, k.end, ink, (int) properties.getWithDefault ("steps", 0)); break;
        case 6: drawPointerKnob (g, k, ink); break;
        case 7: drawClearAcrylic (g, k.c, k.s, k.angle, k.start, k.end, cap); break;
        case 8: drawCapInNumberRing (g, k, ink, cap); break;
        default: drawDefaultKnob (g, k, ink, cap, (int) properties.getWithDefault ("numbers", 0)); break;
    }
}
} // namespace knobs
