#include "ui/Localisation.h"

// Placeholder until the translation table lands: English only.
namespace grivo
{
namespace lang
{
int getMode() { return 0; }
bool isJapanese() { return false; }
void setMode (Mode) {}
} // namespace lang

juce::String tr (const char* key) { return juce::String::fromUTF8 (key); }

juce::String trf (const char* key, const juce::String& a, const juce::String& b)
{
    return tr (key).replace ("%1", a).replace ("%2", b);
}
} // namespace grivo
