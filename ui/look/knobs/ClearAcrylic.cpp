/*
 * Paints a see-through knob as stacked translucent layers: two offset dark discs as shadow, the
 * disc, a ring of facets, the rim, a lens, a highlight and the pointer. Only the facets and the
 * pointer follow the angle. The other layers stay fixed, as light on a turning knob would.
 */
#include "ui/look/knobs/KnobStyles.h"

#include <cmath>

namespace knobs::drawing
{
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
            // Facets start 20 degrees apart and span 11 (0.19198623 rad), leaving gaps of 9. The
            // angle a includes the knob's own, so a facet changes brightness as it turns, with an
            // opacity from 0.18 to 0.68.
            const auto a = angle + 2.0f * pi * (float) k / 18.0f;
            Path facet;
            facet.addPieSegment (p.x, p.y, D, D, a, a + 0.19198623f, 0.7f);
            g.setColour (whiteAt (0.43f + 0.25f * std::cos (a + 3.0f * pi / 4.0f)));
            g.fillPath (facet);
        }
    }

    g.setColour (white (0xd9));
    g.drawEllipse (p.x + 0.6f, p.y + 0.6f, juce::jmax (0.0f, D - 1.2f), juce::jmax (0.0f, D - 1.2f), 1.3f);

    // The lens radius is 0.7 R, the same as the facets' inner edge, so its outline covers that
    // seam. Change both together.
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
} // namespace knobs::drawing
