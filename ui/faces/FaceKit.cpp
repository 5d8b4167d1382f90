// The drawing pieces several faces share, beside the inline ones of FaceKit.h.

#include "ui/faces/FaceKit.h"

#include "amp/pedals/PedalDefs.h"

using namespace stompui::kit;

namespace stompui
{
namespace kit
{
// Types count from 1 and the table from 0, so type 1 reads defs[0]. Zero, a negative type or one
// beyond the table gives an empty string.
juce::String pedalName (int type)
{
    const auto& defs = pedalDefs();
    return type >= 1 && type <= (int) defs.size() ? juce::String (defs[(size_t) (type - 1)].name) : juce::String();
}
} // namespace kit

void drawLed (juce::Graphics& g, juce::Rectangle<float> r, bool lit, float glow)
{
    if (r.isEmpty())
        return;
    if (lit)
    {
        // The translucent halo goes down first, so the lens painted next covers its middle and
        // only the outer glow units show.
        g.setColour (juce::Colour (0x66ff2a1a));
        g.fillEllipse (r.expanded (glow));
    }
    g.setColour (juce::Colour (lit ? 0xffff3b2a : 0xff4a1612));
    g.fillEllipse (r);
    g.setColour (black (0x80));
    g.drawEllipse (r, 1.0f);
}

// Runs clockwise from the top left. Each side leans in by d on its way down, so 100 units with d 6
// leave a bottom 88 wide; e rounds the top corners, f the bottom ones.
juce::Path taperShape (juce::Rectangle<float> r, float d, float e, float f)
{
    juce::Path p;
    p.startNewSubPath (r.getX() + e, r.getY());
    p.lineTo (r.getRight() - e, r.getY());
    p.quadraticTo (r.getRight(), r.getY(), r.getRight(), r.getY() + e);
    p.lineTo (r.getRight() - d, r.getBottom() - f);
    p.quadraticTo (r.getRight() - d, r.getBottom(), r.getRight() - d - f, r.getBottom());
    p.lineTo (r.getX() + d + f, r.getBottom());
    p.quadraticTo (r.getX() + d, r.getBottom(), r.getX() + d, r.getBottom() - f);
    p.lineTo (r.getX(), r.getY() + e);
    p.quadraticTo (r.getX(), r.getY(), r.getX() + e, r.getY());
    p.closeSubPath();
    return p;
}
} // namespace stompui
