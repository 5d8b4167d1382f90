#include "ui/UiFont.h"

juce::Font uiFont (float height, bool bold)
{
    // JUCE 7 has no font options: an empty typeface name is the default sans face.
    return juce::Font (juce::String(), bold ? "Bold" : "Regular", height);
}
