#pragma once

#include <juce_graphics/juce_graphics.h>

// The one font of the window: the default sans face (the Japanese face of
// japaneseTypefaces in Japanese mode) at the given height, bold or regular.
// A Japanese face read from its files is known only to the fonts made here:
// restyle by calling again (a font's setBold or boldened would look the face
// up by name and not find it).
juce::Font uiFont (float height, bool bold);

namespace grivo
{
// The window's font in its Japanese face whatever the language, for a text
// that holds Japanese in English mode (the "日本語" menu item, a preset named
// in Japanese): the default face has no such glyphs. The default sans face
// when no Japanese face is available.
juce::Font japaneseFont (float height, bool bold);

// True when the text holds a character of the East Asian scripts.
bool hasCjk (const juce::String& text);

// The typeface name the window's texts use: empty (the default sans face) in
// English; in Japanese the first available of japaneseTypefaces, because the
// framework draws a missing glyph as a box instead of falling back to another
// face. Empty when none is available.
juce::String uiTypefaceName();

// The Japanese faces tried in order. Each has Latin letters of proportional
// width; all but the last have a real bold. Noto Sans CJK JP (Debian's
// fonts-noto-cjk, which the set-up installs); the faces Windows ships, newest
// first; IPA Gothic (fixed-width Latin, no bold) when nothing else is there.
inline constexpr const char* japaneseTypefaces[] { "Noto Sans CJK JP", "Yu Gothic UI", "Meiryo", "MS UI Gothic", "IPAGothic" };

// A Japanese face the framework lists by name (the faces Windows ships, or
// Noto Sans CJK JP where it is installed as single files) in the window's
// regular or bold style, drawn with clear dots (see ClearDotTypeface): the
// window's Japanese face when its name is among the installed ones.
juce::Typeface::Ptr installedJapaneseFace (const juce::String& name, bool bold);

// The first of japaneseTypefaces among the names, or empty.
juce::String firstInstalledJapaneseTypeface (const juce::StringArray& installed);

// Noto Sans CJK JP read from the font collections it ships as
// (NotoSansCJK-Regular.ttc and -Bold.ttc, whose first face is the Japanese
// one), searched for under the folders; null faces when the files are not
// there or hold another face. The framework's Linux font list takes only
// single-face files, so it never names this face by itself.
struct CollectionFace
{
    juce::Typeface::Ptr regular, bold; // bold is the regular face when only that file is found
};
CollectionFace loadNotoCjkCollection (const juce::Array<juce::File>& folders);

#if JUCE_LINUX || JUCE_BSD
// The framework lists the faces of font files only under the names of
// single-face files, and reads those through FreeType's own mapping of the
// file, which costs next to nothing; a face made from the file's bytes costs
// a copy of them (about 20 MB a collection, a third of a second for the
// two). So a collection is listed through a link of such a name, in a folder
// of this object's own under `parent` (the temporary folder), which goes
// with it. Links are never removed before then: the framework opens the file
// again for each face it makes, and crashes when it is gone.
class CollectionLinks
{
public:
    explicit CollectionLinks (const juce::File& parent);
    ~CollectionLinks();

    // A new folder holding a link named face.otf to the collection, or no
    // folder when none could be made (a full or read-only parent).
    juce::File add (const juce::File& collection);

    CollectionLinks (const CollectionLinks&) = delete;
    CollectionLinks& operator= (const CollectionLinks&) = delete;

private:
    juce::File root;
    int count = 0;
};
#endif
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
// Amber for a state that changes the sound out of sight (the amplifier
// bypassed): red already means "selected" on the window's buttons.
inline const juce::Colour caution { 0xffffb547 };
} // namespace col

// One colour per microphone, shared by the cabinet page's columns and speaker.
namespace micui
{
inline const juce::Colour colA { 0xffffb547 };
inline const juce::Colour colB { 0xff5fd0c7 };
} // namespace micui
