/*
 * Draws a rotary knob by its properties: any style but "amp" gets the plain knob in its square,
 * while "amp" reads the ink and cap colours and lets "kstyle" pick the drawing.
 */
#include "ui/look/KnobPainters.h"

#include "ui/look/knobs/KnobStyles.h"

namespace
{
juce::Colour colourProperty (const juce::NamedValueSet& properties, const char* key, juce::uint32 fallback)
{
    // Goes through 64 bits because an opaque colour such as 0xff151515 is too large for a signed
    // int; the last cast keeps the low 32 bits.
    return juce::Colour ((juce::uint32) (juce::int64) properties.getWithDefault (key, (juce::int64) fallback));
}
} // namespace

namespace knobs
{
void paint (juce::Graphics& g, const Knob& k, juce::Rectangle<float> square, const juce::NamedValueSet& properties)
{
    using namespace drawing;

    // A missing style reads as empty text, so it gets the plain knob too.
    if (properties["style"].toString() != "amp")
    {
        drawPlainKnob (g, k, square);
        return;
    }

    const auto ink = colourProperty (properties, "ink", 0xff151515);
    const auto cap = colourProperty (properties, "cap", 0xffd9dadd);
    // A missing "kstyle" reads as 0 and, like any number without a case, takes the default.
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
