#include "text/UiFont.h"

#include "text/Localisation.h"

#include <cstring>

namespace grivo
{
namespace
{
// A font file is large but bounded; anything bigger is not the one wanted.
constexpr juce::int64 maxCollectionBytes = 64 * 1024 * 1024;

// The framework crashes on a font its FreeType refuses (it uses the face it
// did not get): only a collection whose first font has all its tables inside
// the bytes is handed over, so a damaged or cut-off file is passed by.
bool isWholeCollection (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = (juce::uint64) data.getSize();
    const auto read = [bytes, size] (juce::uint64 at, int count) -> juce::uint64
    {
        if (at + (juce::uint64) count > size)
            return 0;
        juce::uint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[at + (juce::uint64) i];
        return value;
    };
    if (size < 16 || std::memcmp (bytes, "ttcf", 4) != 0 || read (8, 4) < 1)
        return false;
    const auto font = read (12, 4);
    const auto version = read (font, 4);
    if (font + 12 > size || (version != 0x00010000 && version != 0x4f54544f)) // TrueType or "OTTO"
        return false;
    const auto tables = read (font + 4, 2);
    if (tables == 0 || font + 12 + 16 * tables > size)
        return false;
    for (juce::uint64 i = 0; i < tables; ++i)
    {
        const auto entry = font + 12 + 16 * i;
        if (read (entry + 8, 4) + read (entry + 12, 4) > size)
            return false;
    }
    return true;
}

juce::Typeface::Ptr firstFaceOf (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxCollectionBytes)
        return nullptr;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || ! isWholeCollection (data))
        return nullptr;
    // The framework copies the bytes into the face it makes.
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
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
} // namespace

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
    face.regular = firstFaceOf (findFile (folders, "NotoSansCJK-Regular.ttc"));
    if (face.regular == nullptr)
        return {};
    face.bold = firstFaceOf (findFile (folders, "NotoSansCJK-Bold.ttc"));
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
    if (auto typeface = bold ? face.loaded.bold : face.loaded.regular; typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (face.name, bold ? "Bold" : "Regular", height);
}
} // namespace grivo

juce::Font uiFont (float height, bool bold)
{
    if (grivo::lang::isJapanese())
        return grivo::japaneseFont (height, bold);
    return juce::Font (juce::String(), bold ? "Bold" : "Regular", height);
}
