/*
 * Paints the knob in two stages: first the scale that `numbers` selects, which also fixes the body
 * radius Rk, then the body on top from the outside in. Knurled edge, ridges, dark top, pointer and
 * tinted cap are sized from Rk, so a scale that needs more room shrinks the whole knob. The
 * pointer, the ridges and the bar on the cap turn with the angle, while edge and gradients stay
 * still.
 */
#include "ui/look/knobs/KnobStyles.h"

#include "text/UiFont.h"

namespace knobs::drawing
{
void drawDefaultKnob (juce::Graphics& g, const Knob& k, Colour ink, Colour cap, int numbers)
{
    const auto c = k.c;
    const auto r = k.r;
    // Spreads the marks 0 to 10 evenly over the sweep: with a sweep of 270 degrees, mark 5 stands
    // 135 degrees after the start.
    const auto angleOf = [&] (int n) { return k.start + (float) n / 10.0f * (k.end - k.start); };
    float Rk = 0.0f;

    if (numbers == 0)
    {
        Rk = 0.8f * r;
        // The cast picks the overload that takes alpha as a byte; a plain int would be ambiguous
        // between that one and the float overload.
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
        // A smaller body than with dots, to leave room for text: with r = 50 the body ends at 31,
        // the ticks run from 40 to 46, and the numbers are centred at 44.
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

    // 360 points over 36 ripples give ten points a ripple, enough for a smooth wave.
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

    // Drawn after the ridges and slightly larger than their inner radius of 0.8 Rk, so it hides
    // their inner ends.
    const auto top = circle (c, 0.81f * Rk);
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff2c2c30), top.getY(), Colour (0xff0e0e10), top.getBottom()));
    g.fillEllipse (top);
    g.setColour (white (0x14));
    g.drawEllipse (top.reduced (0.5f), 1.0f);

    const auto pointer = roundedBar (-0.035f * Rk, -0.97f * Rk, 0.07f * Rk, 0.3f * Rk, 0.035f * Rk);
    g.setColour (black (0x66));
    // The offset is applied after the rotation, so the pointer's shadow falls the same way on the
    // panel at whatever angle the knob stands.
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
        // Alternating light and dark rings, each as thick as their spacing, so they join without
        // gaps. The outermost ends at 15.5/16 of Rd, just inside the cap's edge.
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
} // namespace knobs::drawing
