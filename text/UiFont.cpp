#include "text/UiFont.h"

#include "text/Localisation.h"

namespace grivo
{
juce::String firstInstalledJapaneseTypeface (const juce::StringArray& installed)
{
    for (const auto* name : japaneseTypefaces)
        if (installed.contains (name))
            return name;
    return {};
}

juce::String uiTypefaceName()
{
    if (! lang::isJapanese())
        return {};
    // The installed faces do not change while the process runs.
    static const auto face = firstInstalledJapaneseTypeface (juce::Font::findAllTypefaceNames());
    return face;
}
} // namespace grivo

juce::Font uiFont (float height, bool bold)
{
    // JUCE 7 has no font options: an empty typeface name is the default sans
    // face, and the height is limited to 0.1..10000. A CJK face without a bold
    // style is drawn in its regular style.
    return juce::Font (grivo::uiTypefaceName(), bold ? "Bold" : "Regular", height);
}
