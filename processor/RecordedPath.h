#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// A path as a state records it, which may be another system's form (a
// Windows drive or network path read here, a Unix path read on Windows): the
// file it names, or no file when the path is no absolute path of this system.
juce::File fileOnThisSystem (const juce::String& path);

// The file name without extension of a recorded path, whichever system's
// separators it uses.
juce::String recordedName (const juce::String& path, const juce::File& file);
} // namespace grivo
