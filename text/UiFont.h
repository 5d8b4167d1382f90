#pragma once

#include <juce_graphics/juce_graphics.h>

// The one font of the window: the default sans face (a CJK-capable face in
// Japanese mode) at the given height, bold or regular.
juce::Font uiFont (float height, bool bold);

namespace grivo
{
// The typeface name the window's texts use: empty (the default sans face) in
// English; in Japanese the first installed of the CJK faces below, because
// the framework draws a missing glyph as a box instead of falling back to
// another face. Empty when none is installed. The look-and-feel sets it as
// its default sans-serif name so the framework's own controls match.
juce::String uiTypefaceName();

// The CJK faces tried in order: Debian's IPA Gothic, the Noto face, then the
// faces Windows ships.
inline constexpr const char* japaneseTypefaces[] { "IPAGothic", "Noto Sans CJK JP", "Yu Gothic UI", "Meiryo", "MS UI Gothic" };

// The first of japaneseTypefaces among the installed names, or empty.
juce::String firstInstalledJapaneseTypeface (const juce::StringArray& installed);
} // namespace grivo

// The palette every view paints with.
namespace col
{
inline const juce::Colour bg    { 0xff111012 };
inline const juce::Colour panel { 0xff1b1a1d };
inline const juce::Colour line  { 0xff2d2c2f };
inline const juce::Colour ink   { 0xffecebe8 };
inline const juce::Colour mute  { 0xffa9a7a2 };
inline const juce::Colour lamp  { 0xffff3b2f };
} // namespace col

// One colour per microphone, shared by the cabinet page's columns and speaker.
namespace micui
{
inline const juce::Colour colA { 0xffffb547 };
inline const juce::Colour colB { 0xff5fd0c7 };
} // namespace micui
