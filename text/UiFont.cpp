#include "text/UiFont.h"

#include "text/ClearDotTypeface.h"
#include "text/Localisation.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <stdlib.h>
#endif

namespace grivo
{
namespace
{
// How much larger than the asked height Noto Sans CJK JP is set (see
// japaneseFont).
constexpr float notoCjkScale = 1.2f;

// A font file is large but bounded; anything bigger is not the one wanted.
constexpr juce::int64 maxCollectionBytes = 64 * 1024 * 1024;

// Big-endian fields of a font file in memory; 0 past its end.
struct FontBytes
{
    const juce::uint8* bytes;
    juce::uint64 size;

    juce::uint64 read (juce::uint64 at, int count) const
    {
        if (at + (juce::uint64) count > size)
            return 0;
        juce::uint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[at + (juce::uint64) i];
        return value;
    }

    // Where the collection's first font starts.
    juce::uint64 firstFont() const { return read (12, 4); }
};

// The framework crashes on a font its FreeType refuses (it uses the face it
// did not get): only a collection whose first font has all its tables inside
// the bytes is handed over, so a damaged or cut-off file is passed by.
bool isWholeCollection (const FontBytes& f)
{
    if (f.size < 16 || std::memcmp (f.bytes, "ttcf", 4) != 0 || f.read (8, 4) < 1)
        return false;
    const auto font = f.firstFont();
    const auto version = f.read (font, 4);
    if (font + 12 > f.size || (version != 0x00010000 && version != 0x4f54544f)) // TrueType or "OTTO"
        return false;
    const auto tables = f.read (font + 4, 2);
    if (tables == 0 || font + 12 + 16 * tables > f.size)
        return false;
    for (juce::uint64 i = 0; i < tables; ++i)
    {
        const auto entry = font + 12 + 16 * i;
        if (f.read (entry + 8, 4) + f.read (entry + 12, 4) > f.size)
            return false;
    }
    return true;
}

#if JUCE_LINUX || JUCE_BSD
// True when the first font of a whole collection names its family `family`
// (a family name record of the Windows platform, UTF-16).
bool firstFamilyIs (const FontBytes& f, const juce::String& family)
{
    const auto font = f.firstFont();
    const auto tables = f.read (font + 4, 2);
    for (juce::uint64 i = 0; i < tables; ++i)
    {
        const auto entry = font + 12 + 16 * i;
        if (f.read (entry, 4) != 0x6e616d65) // "name"
            continue;
        const auto table = f.read (entry + 8, 4), length = f.read (entry + 12, 4);
        const auto count = f.read (table + 2, 2), strings = table + f.read (table + 4, 2);
        for (juce::uint64 r = 0; r < count && table + 6 + 12 * r + 12 <= table + length; ++r)
        {
            const auto record = table + 6 + 12 * r;
            const auto id = f.read (record + 6, 2);
            if (f.read (record, 2) != 3 || (id != 1 && id != 16))
                continue;
            const auto bytes = f.read (record + 8, 2), at = strings + f.read (record + 10, 2);
            if (at + bytes > table + length || bytes != 2 * (juce::uint64) family.length())
                continue;
            juce::String name;
            for (juce::uint64 k = 0; k < bytes; k += 2)
                name += (juce::juce_wchar) f.read (at + k, 2);
            if (name == family)
                return true;
        }
    }
    return false;
}
} // namespace

CollectionLinks::CollectionLinks (const juce::File& parent)
{
    // The folder is made at once under a name no other process can take:
    // processes that share the temporary folder (a test run's, or two hosts
    // of the plug-in) each remove their own folder when they end, and one
    // that removed another's links crashed that one in the font engine the
    // next time it made a face from them.
    auto pattern = parent.getChildFile ("grivo-fonts-XXXXXX").getFullPathName().toStdString();
    if (parent.isDirectory() && ::mkdtemp (pattern.data()) != nullptr)
        root = juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

CollectionLinks::~CollectionLinks()
{
    if (root != juce::File())
        root.deleteRecursively();
}

juce::File CollectionLinks::add (const juce::File& collection)
{
    if (! root.isDirectory())
        return {};
    const auto folder = root.getChildFile (juce::String (++count));
    const auto link = folder.getChildFile ("face.otf");
    if (! folder.createDirectory() || ! collection.createSymbolicLink (link, true))
        return {};
    return folder;
}

namespace
{
#endif

juce::Typeface::Ptr firstFaceOf (const juce::File& file, const char* style)
{
    if (! file.existsAsFile() || file.getSize() > maxCollectionBytes)
        return nullptr;
    // Only the header and the name table are read from the mapping.
    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    const FontBytes bytes { static_cast<const juce::uint8*> (mapped.getData()), (juce::uint64) mapped.getSize() };
    if (bytes.bytes == nullptr || ! isWholeCollection (bytes))
        return nullptr;
#if JUCE_LINUX || JUCE_BSD
    // Any face the framework finds under this family name is then a whole
    // collection of it, whichever file it was listed from.
    if (! firstFamilyIs (bytes, japaneseTypefaces[0]))
        return nullptr;
    static CollectionLinks links (juce::File::getSpecialLocation (juce::File::tempDirectory));
    if (const auto folder = links.add (file); folder != juce::File())
    {
        juce::Typeface::scanFolderForFonts (folder);
        auto face = juce::Typeface::createSystemTypefaceFor (juce::Font (japaneseTypefaces[0], style, 12.0f));
        return face != nullptr && face->getName() == japaneseTypefaces[0] && face->getStyle() == style ? face : nullptr;
    }
    // No folder for the link (a full or read-only temporary folder): the
    // slow way.
#endif
    juce::ignoreUnused (style);
    auto face = juce::Typeface::createSystemTypefaceFor (bytes.bytes, (size_t) bytes.size);
    return face != nullptr && face->getName() == japaneseTypefaces[0] ? face : nullptr;
}

juce::File findFile (const juce::Array<juce::File>& folders, const juce::String& name)
{
    for (const auto& folder : folders)
    {
        if (! folder.isDirectory())
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, name, juce::File::findFiles))
            return entry.getFile();
    }
    return {};
}

#if JUCE_LINUX || JUCE_BSD
// The folders fontconfig reads on Linux distributions, the user's first.
juce::Array<juce::File> systemFontFolders()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { home.getChildFile (".local/share/fonts"), home.getChildFile (".fonts"),
             juce::File ("/usr/local/share/fonts"), juce::File ("/usr/share/fonts") };
}
#endif

struct JapaneseFace
{
    juce::String name;
    CollectionFace loaded; // set when the face came from its collection files
};

JapaneseFace findJapaneseFace()
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains (japaneseTypefaces[0]))
        return { japaneseTypefaces[0], {} };
#if JUCE_LINUX || JUCE_BSD
    if (auto noto = loadNotoCjkCollection (systemFontFolders()); noto.regular != nullptr)
        return { japaneseTypefaces[0], noto };
#endif
    return { firstInstalledJapaneseTypeface (installed), {} };
}

// The installed faces do not change while the process runs.
const JapaneseFace& japaneseFace()
{
    static const auto face = findJapaneseFace();
    return face;
}

// The face drawn with clear dots (see ClearDotTypeface), in the style a font
// made by name would have: a face read from its file keeps its own.
juce::Typeface::Ptr clearDotFace (const JapaneseFace& face, bool bold)
{
    if (auto typeface = bold ? face.loaded.bold : face.loaded.regular; typeface != nullptr)
        return new ClearDotTypeface (typeface, typeface->getStyle());
    return installedJapaneseFace (face.name, bold);
}
} // namespace

juce::Typeface::Ptr installedJapaneseFace (const juce::String& name, bool bold)
{
    const juce::String style = bold ? "Bold" : "Regular";
    return new ClearDotTypeface (juce::Font (name, style, 12.0f).getTypefacePtr(), style);
}

juce::String firstInstalledJapaneseTypeface (const juce::StringArray& installed)
{
    for (const auto* name : japaneseTypefaces)
        if (installed.contains (name))
            return name;
    return {};
}

CollectionFace loadNotoCjkCollection (const juce::Array<juce::File>& folders)
{
    CollectionFace face;
    face.regular = firstFaceOf (findFile (folders, "NotoSansCJK-Regular.ttc"), "Regular");
    if (face.regular == nullptr)
        return {};
    face.bold = firstFaceOf (findFile (folders, "NotoSansCJK-Bold.ttc"), "Bold");
    if (face.bold == nullptr)
        face.bold = face.regular;
    return face;
}

juce::String uiTypefaceName()
{
    return lang::isJapanese() ? japaneseFace().name : juce::String();
}

bool hasCjk (const juce::String& text)
{
    for (const auto c : text)
        if (c >= 0x2e80 && c < 0xfb00)
            return true;
    return false;
}

juce::Font japaneseFont (float height, bool bold)
{
    // JUCE 7 has no font options: an empty typeface name is the default sans
    // face, and the height is limited to 0.1..10000. A face without a bold
    // style is drawn in its regular style.
    const auto& face = japaneseFace();
    // A font's height is its face's line, ascent to descent. Noto Sans CJK
    // JP's line is tall for its glyphs (1.45 em against the default face's
    // 1.16): at the layout's heights its capitals stood a fifth shorter than
    // the English face's and its kanji below them. Set a fifth larger, its
    // capitals match the English ones and its kanji stand a little above
    // them, as Japanese type beside Latin does; the line stays within what
    // the English layout leaves around a text.
    const auto scaled = face.name == japaneseTypefaces[0] ? juce::jmin (height * notoCjkScale, 10000.0f) : height;
    // Its Latin letters (the captions the Japanese window keeps in Latin,
    // "Position", "Dynamic") with the dots of i and j kept clear, as in
    // English.
    static const juce::Typeface::Ptr faces[] { clearDotFace (face, false), clearDotFace (face, true) };
    return juce::Font (faces[bold ? 1 : 0]).withHeight (scaled);
}
} // namespace grivo

juce::Font uiFont (float height, bool bold)
{
    if (grivo::lang::isJapanese())
        return grivo::japaneseFont (height, bold);
    // The default sans face, with the dots of i and j kept clear of their
    // stems at small sizes (see ClearDotTypeface).
    static const juce::Typeface::Ptr faces[] {
        new grivo::ClearDotTypeface (juce::Font (juce::String(), "Regular", 12.0f).getTypefacePtr(), "Regular"),
        new grivo::ClearDotTypeface (juce::Font (juce::String(), "Bold", 12.0f).getTypefacePtr(), "Bold")
    };
    return juce::Font (faces[bold ? 1 : 0]).withHeight (height);
}
