/*
 * Paints a knob shaped as a pointer, from back to front: dot scale, round base, pointer body,
 * ridge line, index bar. The order matters because later shapes cover earlier ones. The main sizes
 * derive from s, so the knob scales as a whole. The gradients are set in panel coordinates, so the
 * light stays put while the body turns.
 */
#include "ui/look/knobs/KnobStyles.h"

namespace knobs::drawing
{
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

    // Built around the origin, pointing up: the tip reaches 1.02 H and the tail 0.64 H, both
    // beyond the base's radius of 0.5 H. With s = 100, H is 40 and the tip lies 40.8 from the
    // centre, inside the dots at 47.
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
} // namespace knobs::drawing
