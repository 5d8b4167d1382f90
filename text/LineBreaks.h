#pragma once

#include <juce_graphics/juce_graphics.h>

namespace grivo
{
// Where a line may break: after a space, after Japanese punctuation, and
// where a particle or ending that closes a Japanese phrase meets the next
// word. Never inside a word ("問い合わせます") or a katakana loan word, never
// before a particle (it belongs to the word before it, across a space or a
// closing mark), a closing bracket, a small kana or the long-vowel mark, and
// never inside a name quoted in corner brackets (「02 Crunch」).
// Returns the character indices at which a new line may start.
juce::Array<int> lineBreakOpportunities (const juce::String& text);

// The text with line feeds at break opportunities so that each line fits
// `width` in `font`: as few lines as fit, and when more than `maxLines`
// would be needed, `maxLines` lines whose longest is as short as it can be
// (the caller's fitted drawing then squeezes it). Spaces at a break go;
// line feeds already in the text stay. A word wider than the line on its own
// is left whole for the caller to squeeze.
juce::String breakLines (const juce::String& text, const juce::Font& font, float width, int maxLines);
} // namespace grivo
