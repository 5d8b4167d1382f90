#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// The most characters of a file's name that a notice or the strip shows, and
// of a reason's own words (a library's message, a path) beside it.
constexpr int maxShownNameCharacters = 60;
constexpr int maxShownDetailCharacters = 160;

// Text a file, a state or a library supplies, made fit to stand inside a line
// of the window: every line break, control and format character (the bidi
// embeddings, overrides and isolates among them) shows as a space, so that
// it can neither start lines of its own nor turn the text around it. Longer
// than `maxCharacters`, it keeps its start and its end around an ellipsis,
// cut between whole characters and never between a character and the marks
// that combine with it. Reads the text's bytes once to find its end and
// decodes only the characters it keeps.
juce::String shownText (const juce::String& text, int maxCharacters);

// A file's name as the window shows it: shownText within maxShownNameCharacters.
juce::String shownName (const juce::String& name);
} // namespace grivo
