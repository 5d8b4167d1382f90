// A slot without a pedal: a dashed outline and the slot's number.

#include "ui/faces/FaceKit.h"
#include "ui/faces/PedalFaces.h"

#include "text/Localisation.h"

using namespace stompui::kit;

namespace stompui
{
// Draws the outline only if the slot leaves room for it, but the number in either case.
void paintEmptySlot (juce::Graphics& g, const FaceState& s)
{
    const auto b = s.bounds;
    const auto outline = area (b.getX() + 8.0f, b.getY() + 4.0f, b.getWidth() - 16.0f, b.getHeight() - 8.0f);
    if (! outline.isEmpty())
    {
        juce::Path frame, dashed;
        frame.addRoundedRectangle (outline, 14.0f);
        const float dashes[] = { 7.0f, 6.0f };
        // The dashes run 7 units on and 6 off. The result is already the outline of the strokes,
        // so it is filled, not stroked again.
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, frame, dashes, 2);
        g.setColour (col::line.brighter (0.4f));
        g.fillPath (dashed);
    }
    g.setColour (col::mute);
    g.setFont (uiFont (12.0f, false));
    // The index counts from 0, so index 0 is shown as number 1.
    text (g, grivo::trf ("SLOT %1", juce::String (s.index + 1), {}),
          area (b.getX() + 8.0f, b.getY() + 4.0f, b.getWidth() - 16.0f, 40.0f));
}
} // namespace stompui
