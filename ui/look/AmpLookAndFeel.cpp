#include "ui/look/AmpLookAndFeel.h"

#include "text/LineBreaks.h"
#include "text/UiFont.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Path;
using juce::Point;
using juce::Rectangle;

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

//==============================================================================
struct Knob
{
    Point<float> c;
    float s, r, angle, start, end, pos;
};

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
        g.setFont (uiFont (juce::jmin (juce::jmax (0.08f * k.s, 7.0f), 9.5f), false));
        g.setColour (ink.withAlpha ((juce::uint8) 0xa6));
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

//==============================================================================
AmpLookAndFeel::AmpLookAndFeel() = default;

void AmpLookAndFeel::useWindowColours()
{
    windowColours = true;
    const auto none = juce::Colours::transparentBlack;
    const std::pair<int, Colour> colours[] {
        { juce::ComboBox::backgroundColourId, Colour (0xff29282c) },
        { juce::ComboBox::textColourId, col::ink },
        { juce::ComboBox::outlineColourId, Colour (0xff47454b) },
        { juce::ComboBox::arrowColourId, col::mute },
        { juce::PopupMenu::backgroundColourId, Colour (0xff222125) },
        { juce::PopupMenu::textColourId, col::ink },
        { juce::PopupMenu::highlightedBackgroundColourId, col::lamp.withAlpha ((juce::uint8) 0xcc) },
        { juce::Label::textColourId, col::ink },
        { juce::Slider::textBoxTextColourId, col::mute },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::TextButton::buttonColourId, Colour (0xff29282c) },
        { juce::TextButton::buttonOnColourId, Colour (0xffe8e6e1) },
        { juce::TextButton::textColourOffId, col::ink },
        { juce::TextButton::textColourOnId, Colour (0xff111111) },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

juce::AlertWindow* AmpLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    // The framework's own alert (its buttons, keys and results), with this
    // look set before the buttons are added: each addition lays the buttons
    // and the message out again in the alert's look-and-feel.
    auto* alert = createWindowAlert (title, message, iconType, associatedComponent);
    alert->setLookAndFeel (&alertLookFor (title + message + button1 + button2 + button3));
    if (numButtons == 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        return alert;
    }
    const juce::KeyPress key1 ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress key2 ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
    if (key1 == key2)
        key2 = {};
    if (numButtons == 2)
    {
        alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), key1);
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), key2);
    }
    else if (numButtons == 3)
    {
        alert->addButton (button1, 1, key1);
        alert->addButton (button2, 2, key2);
        alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    return alert;
}

AmpLookAndFeel& AmpLookAndFeel::alertLookFor (const juce::String& texts)
{
    if (alertTextInJapaneseFace || grivo::uiTypefaceName().isNotEmpty() || ! grivo::hasCjk (texts))
        return *this;
    if (japaneseTextAlerts == nullptr)
    {
        japaneseTextAlerts = std::make_unique<AmpLookAndFeel>();
        if (windowColours)
            japaneseTextAlerts->useWindowColours();
        japaneseTextAlerts->alertTextInJapaneseFace = true;
    }
    return *japaneseTextAlerts;
}

void showWindowMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult)
{
    menu.setLookAndFeel (&target.getLookAndFeel());
    auto options = juce::PopupMenu::Options().withTargetComponent (&target);

    // The menu window is drawn at the target's scale and opens below the
    // target or above it, on the side with more room: its columns are as
    // high as that side, so that it does not cover the target. Too wide that
    // way for the screen: as high as the screen (less the framework's
    // margin), the target covered; else one column that scrolls.
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&target);
    const auto targetArea = target.getScreenBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (targetArea.getCentre()))
    {
        const auto screen = display->safeAreaInsets.subtractedFrom (display->totalArea);
        const auto inMenuUnits = [scale] (int pixels) { return (int) ((float) pixels / scale); };
        const auto side = juce::jmax (screen.getBottom() - targetArea.getBottom(), targetArea.getY() - screen.getY());
        const auto width = inMenuUnits (screen.getWidth()) - 24;
        auto& look = target.getLookAndFeel();
        if (! AmpLookAndFeel::arrangeMenuColumns (menu, look, inMenuUnits (side) - 6, width)
            && ! AmpLookAndFeel::arrangeMenuColumns (menu, look, inMenuUnits (screen.getHeight()) - 24, width))
            options = options.withMaximumNumColumns (1);
    }

    if (onResult)
        menu.showMenuAsync (options, std::move (onResult));
    else
        menu.showMenuAsync (options);
}

// The framework's own controls (text buttons, labels, lists, menus, alerts)
// draw in the default sans face, which the framework resolves through the
// process-wide look-and-feel rather than this one; in Japanese mode they take
// the window's font at their size and weight, or their captions come out as
// boxes. So does a text holding Japanese in English mode.
static juce::Font inUiFace (const juce::Font& font, const juce::String& text = {})
{
    const bool japanese = grivo::uiTypefaceName().isNotEmpty();
    if (! japanese && ! grivo::hasCjk (text))
        return font;
    // A control given the window's font in Japanese already has its face
    // (set larger than its nominal height, which must not be enlarged again).
    if (font.getTypefaceName() == grivo::japaneseFont (font.getHeight(), font.isBold()).getTypefaceName())
        return font;
    return (japanese ? uiFont (font.getHeight(), font.isBold()) : grivo::japaneseFont (font.getHeight(), font.isBold()))
        .withHorizontalScale (font.getHorizontalScale());
}

juce::Font AmpLookAndFeel::getTextButtonFont (juce::TextButton& b, int h) { return inUiFace (LookAndFeel_V4::getTextButtonFont (b, h), b.getButtonText()); }
juce::Font AmpLookAndFeel::getLabelFont (juce::Label& l) { return inUiFace (LookAndFeel_V4::getLabelFont (l), l.getText()); }
juce::Font AmpLookAndFeel::getComboBoxFont (juce::ComboBox& c) { return inUiFace (LookAndFeel_V4::getComboBoxFont (c), c.getText()); }
juce::Font AmpLookAndFeel::getPopupMenuFont() { return inUiFace (juce::Font (menuFontHeight), menuItemText); }
// An alert's texts in the window's face, or all in the Japanese face when
// the alert was given a look for Japanese texts.
static juce::Font alertFont (const juce::Font& font, bool japaneseFace)
{
    return japaneseFace ? grivo::japaneseFont (font.getHeight(), font.isBold()).withHorizontalScale (font.getHorizontalScale())
                        : inUiFace (font);
}

juce::Font AmpLookAndFeel::getAlertWindowTitleFont() { return alertFont (LookAndFeel_V4::getAlertWindowTitleFont(), alertTextInJapaneseFace); }
juce::Font AmpLookAndFeel::getAlertWindowMessageFont() { return alertFont (LookAndFeel_V4::getAlertWindowMessageFont(), alertTextInJapaneseFace); }
juce::Font AmpLookAndFeel::getAlertWindowFont() { return alertFont (LookAndFeel_V4::getAlertWindowFont(), alertTextInJapaneseFace); }

// The framework asks for the menu font without the item's text: the text is
// kept for the length of the call.
//
// Every menu of the window has one row and one type size: the framework
// sizes a list's rows and text by the list's own height, so the amplifier and
// cabinet lists read larger than the settings and pedal menus. A row's text
// stands on one baseline whatever its face, so that "日本語" in an English
// menu lines up with the items around it.
static juce::Font menuFont (const juce::String& text, bool bold)
{
    return inUiFace (juce::Font (AmpLookAndFeel::menuFontHeight, bold ? juce::Font::bold : juce::Font::plain), text);
}

void AmpLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                        const Colour* textColour)
{
    const juce::ScopedValueSetter<juce::String> item (menuItemText, text);
    if (isSeparator)
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, true, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }

    auto r = area.reduced (1);
    const auto ink = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (ink.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    const auto iconArea = r.removeFromLeft (juce::roundToInt (menuFontHeight * 1.2f)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, iconArea.getHeight() / 4), true));
    }
    r.removeFromLeft (juce::roundToInt (menuFontHeight * 0.4f));

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * menuFontHeight * 0.8f;
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();
        Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    r.removeFromRight (3);

    // One baseline for the row, placed by the Latin face's metrics.
    const juce::Font latin (menuFontHeight);
    const auto baseline = (float) r.getCentreY() + (latin.getAscent() - latin.getDescent()) / 2.0f;
    const auto font = menuFont (text, false);
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, (float) r.getX(), baseline, (float) r.getWidth(), true);
    glyphs.draw (g);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (menuFont (shortcutKeyText, false).withHeight (menuFontHeight * 0.75f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void AmpLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 10;
        return;
    }
    idealHeight = menuRowHeight;
    idealWidth = juce::roundToInt (menuFont (text, true).getStringWidthFloat (text)) + idealHeight * 2;
}
AmpLookAndFeel::~AmpLookAndFeel() = default;

void AmpLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const Rectangle<int>& area, const juce::String& sectionName)
{
    // The framework's header, in the window's bold face.
    g.setFont (menuFont (sectionName, true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

bool AmpLookAndFeel::arrangeMenuColumns (juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int columnHeight, int maxWidth)
{
    // The rows as the menu window measures them: a header one and a half
    // times its ideal height (and a quarter wider), inside the border.
    struct Row { juce::PopupMenu::Item* item; int width, height; };
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        item.shouldBreakAfter = false;
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, item.isSectionHeader ? -1 : 0, w, h);
        if (item.isSectionHeader)
        {
            h += h / 2;
            w += w / 4;
        }
        rows.push_back ({ &item, w, juce::jlimit (1, 600, h) });
    }
    const int border = lookAndFeel.getPopupMenuBorderSize();
    const int room = columnHeight - 2 * border;
    int total = 0;
    for (const auto& row : rows)
        total += row.height;
    if (total <= room)
        return true;

    // Sections (a header and the items up to the next one) filled into
    // columns in order; a column breaks only before a header.
    int used = 0, columnWidth = 0, width = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].item->isSectionHeader && used > 0)
        {
            int section = rows[i].height;
            for (size_t j = i + 1; j < rows.size() && ! rows[j].item->isSectionHeader; ++j)
                section += rows[j].height;
            if (used + section > room)
            {
                rows[i - 1].item->shouldBreakAfter = true;
                width += columnWidth + 2 * border;
                used = columnWidth = 0;
            }
        }
        used += rows[i].height;
        columnWidth = juce::jmax (columnWidth, rows[i].width);
    }
    width += columnWidth + 2 * border;
    if (width <= maxWidth)
        return true;
    for (const auto& row : rows)
        row.item->shouldBreakAfter = false;
    return false;
}

// Tooltips: the framework's layout (13-point bold, centred, lines balanced
// within 400 pixels) in the window's font and at the window's scale. Japanese
// has no spaces, the only places the framework breaks a line: a tip that
// holds it is broken between its words and phrases, as every other text of
// the window, and set in the face with its glyphs whatever the window's
// language.
static constexpr float tooltipWidth = 400.0f;

static juce::Font tooltipFont (const juce::String& text, float scale)
{
    const auto height = 13.0f * scale;
    return grivo::hasCjk (text) ? grivo::japaneseFont (height, true) : uiFont (height, true);
}

juce::String AmpLookAndFeel::tooltipText (const juce::String& text, float scale)
{
    return grivo::hasCjk (text) ? grivo::breakLines (text, tooltipFont (text, scale), tooltipWidth * scale, 0) : text;
}

juce::TextLayout AmpLookAndFeel::tooltipLayout (const juce::String& text, juce::Colour colour, float scale)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (tooltipText (text, scale), tooltipFont (text, scale), colour);
    juce::TextLayout layout;
    if (grivo::hasCjk (text))
        layout.createLayout (s, tooltipWidth * scale);
    else
        layout.createLayoutWithBalancedLineLengths (s, tooltipWidth * scale);
    return layout;
}

Rectangle<int> AmpLookAndFeel::placeTooltip (juce::Point<int> size, Rectangle<int> control, juce::Point<int> mouse,
                                             Rectangle<int> area, float scale)
{
    const Rectangle<int> tip (size.x, size.y);
    if (control.isEmpty())
        return tip.withPosition (mouse.x > area.getCentreX() ? mouse.x - (size.x + juce::roundToInt (12 * scale)) : mouse.x + juce::roundToInt (24 * scale),
                                 mouse.y > area.getCentreY() ? mouse.y - (size.y + juce::roundToInt (6 * scale)) : mouse.y + juce::roundToInt (6 * scale))
            .constrainedWithin (area);

    const int gap = juce::jmax (2, juce::roundToInt (6.0f * scale));
    const int x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x), control.getX());
    const int y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y), control.getY());
    const Rectangle<int> candidates[] {
        tip.withPosition (x, control.getBottom() + gap),
        tip.withPosition (x, control.getY() - gap - size.y),
        tip.withPosition (control.getRight() + gap, y),
        tip.withPosition (control.getX() - gap - size.x, y),
    };
    for (const auto& c : candidates)
        if (area.contains (c))
            return c;
    // No side has room for the whole tip: the side with the most, kept off
    // the control where the area allows.
    return candidates[area.getBottom() - control.getBottom() >= control.getY() - area.getY() ? 0 : 1].constrainedWithin (area);
}

Rectangle<int> AmpLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                 Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText, juce::Colours::black, windowScale);
    const juce::Point<int> size ((int) (layout.getWidth() + 14.0f * windowScale), (int) (layout.getHeight() + 6.0f * windowScale));

    // The control under the mouse, in the coordinates of the component that
    // holds the tip window (whose area this is).
    Rectangle<int> control;
    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        for (auto* holder = under->getParentComponent(); holder != nullptr && control.isEmpty(); holder = holder->getParentComponent())
            for (auto* child : holder->getChildren())
                if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr && holder->getLocalBounds() == parentArea)
                {
                    control = holder->getLocalArea (under, under->getLocalBounds());
                    break;
                }
    return placeTooltip (size, control, screenPos, parentArea, windowScale);
}

void AmpLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f * windowScale);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f * windowScale, 1.0f);
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId), windowScale).draw (g, bounds);
}

void AmpLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const Rectangle<float> b (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    const bool on = button.getToggleState();

    g.setColour (Colour (on ? 0xffe8e6e1 : highlighted ? 0xff34333a : 0xff29282c));
    g.fillRoundedRectangle (b, 7.0f);
    g.setColour (Colour (0xff47454b));
    g.drawRoundedRectangle (b, 7.0f, 1.0f);

    g.setColour (on ? Colour (0xff111111) : col::ink);
    g.setFont (uiFont (14.0f, true));
    g.drawText (button.getButtonText(), b, juce::Justification::centred, false);
}

void AmpLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const Rectangle<float> body (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (body, 7.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);

    Path arrow;
    const auto w = (float) width, mid = (float) height / 2.0f;
    arrow.addTriangle (w - 23.0f, mid - 2.5f, w - 13.0f, mid - 2.5f, w - 18.0f, mid + 3.5f);
    g.setColour (col::mute);
    g.fillPath (arrow);
}

void AmpLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto look = slider.getProperties()["style"].toString();
    if (look == "hidden")
        return;
    if (look != "fader")
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto cx = (float) x + (float) width / 2.0f;
    g.setColour (Colour (0xff0d0d0e));
    g.fillRoundedRectangle (cx - 2.0f, (float) y - 6.0f, 4.0f, (float) height + 12.0f, 2.0f);

    const auto t = sliderPos - 10.0f;
    const auto cw = juce::jmin ((float) width * 0.8f, 18.0f);
    const auto cl = cx - cw / 2.0f;

    g.setColour (black (0x59));
    g.fillRoundedRectangle (cl + 1.0f, t + 2.0f, juce::jmax (0.0f, cw), 20.0f, 2.5f);
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff3a3a3e), t, Colour (0xff0b0b0c), t + 20.0f));
    g.fillRoundedRectangle (cl, t, juce::jmax (0.0f, cw), 20.0f, 2.5f);

    g.setColour (white (0x1a));
    for (auto gy = t + 3.0f; gy < t + 18.0f; gy += 3.0f)
        if (cl + cw - 2.0f > cl + 2.0f)
            g.fillRect (Rectangle<float> (cl + 2.0f, (float) (int) gy, cw - 4.0f, 1.0f));

    g.setColour (Colour (0xfff2f2ee));
    g.fillRect (Rectangle<float> (cl + 1.5f, sliderPos - 1.0f, juce::jmax (0.0f, cw - 3.0f), 2.0f));
}

void AmpLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float pos, float start, float end, juce::Slider& slider)
{
    const Rectangle<float> usable ((float) x + 4.0f, (float) y + 4.0f,
                                   (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 8));
    const auto s = juce::jmin (usable.getWidth(), usable.getHeight());
    const auto square = Rectangle<float> (s, s).withCentre (usable.getCentre());
    const Knob k { square.getCentre(), s, s / 2.0f, start + pos * (end - start), start, end, pos };

    const auto& properties = slider.getProperties();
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
        case 2: drawChickenHead (g, k.c, s, k.angle, start, end, ink, cap); break;
        case 3: drawFluted (g, k.c, s, k.angle, start, end, ink, cap); break;
        case 4: drawKnurledOnScale (g, k, ink, (int) properties.getWithDefault ("steps", 0)); break;
        case 5: drawSmoothBlack (g, k.c, s, k.angle, start, end, ink, (int) properties.getWithDefault ("steps", 0)); break;
        case 6: drawPointerKnob (g, k, ink); break;
        case 7: drawClearAcrylic (g, k.c, s, k.angle, start, end, cap); break;
        case 8: drawCapInNumberRing (g, k, ink, cap); break;
        default: drawDefaultKnob (g, k, ink, cap, (int) properties.getWithDefault ("numbers", 0)); break;
    }
}
