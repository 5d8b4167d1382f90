/*
 * Paints a knob that shows its value by turning a ring of numbers under a fixed triangle. The
 * number angles come from the sweep and k.pos rather than from k.angle. The knurled cap and the
 * metal disc in the middle stay still.
 */
#include "ui/look/knobs/KnobStyles.h"

namespace knobs::drawing
{
void drawNumberedSkirt (juce::Graphics& g, const Knob& k, Colour ink)
{
    const auto cx = k.c.x, cy = k.c.y, r = k.r;
    // The tip stops one unit above the skirt: with r = 50 it lies 48 above the centre and the
    // skirt ends at 47.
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
        // A number's rotation is zero when k.pos equals n / 10. At 0.5 over a 270 degree sweep, 5
        // is on top, 6 is 27 degrees to its left and 4 as far to its right. The saved state undoes
        // the transform after each number; otherwise the rotations would add up.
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
} // namespace knobs::drawing
