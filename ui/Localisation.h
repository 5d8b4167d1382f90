#pragma once

#include <juce_core/juce_core.h>

// English/Japanese text layer: the English text is the key.
namespace grivo
{
namespace lang
{
// 0 automatic (follow the system), 1 English, 2 Japanese; stored in Settings.xml.
enum Mode : int { automatic = 0, english = 1, japanese = 2 };

int getMode();
bool isJapanese();
void setMode (Mode mode);
} // namespace lang

juce::String tr (const char* key);
juce::String trf (const char* key, const juce::String& a, const juce::String& b);
} // namespace grivo
