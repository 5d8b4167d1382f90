#include "text/UiFont.h"

#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
TEST (UiFont, HeightIsLimitedAndStyleFollowsBold)
{
    ScopedLanguage english (grivo::lang::english);
    struct Case { float height; bool bold; float expectedHeight; const char* style; };
    const Case cases[] {
        { 0.0f, false, 0.1f, "Regular" },
        { -5.0f, true, 0.1f, "Bold" },
        { 13.0f, false, 13.0f, "Regular" },
        { 20000.0f, true, 10000.0f, "Bold" },
    };
    for (const auto& c : cases)
    {
        const auto font = uiFont (c.height, c.bold);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expectedHeight) << c.height;
        EXPECT_EQ (font.getTypefaceStyle(), c.style) << c.height;
        EXPECT_EQ (font.isBold(), c.bold) << c.height;
        EXPECT_EQ (font.getTypefaceName(), juce::Font (juce::String(), c.style, 12.0f).getTypefacePtr()->getName())
            << "the default sans face";
        EXPECT_TRUE (font == uiFont (c.height, c.bold));
    }
    EXPECT_FALSE (uiFont (13.0f, false) == uiFont (13.0f, true));
    EXPECT_TRUE (grivo::uiTypefaceName().isEmpty());
}

TEST (UiFont, JapaneseFaceIsTheFirstInstalledInOrder)
{
    struct Case { juce::StringArray installed; const char* chosen; };
    const Case cases[] {
        { {}, "" },
        { { "DejaVu Sans", "Liberation Sans" }, "" },
        { { "DejaVu Sans", "IPAGothic", "Noto Sans CJK JP" }, "Noto Sans CJK JP" },
        { { "Meiryo", "Noto Sans CJK JP" }, "Noto Sans CJK JP" },
        { { "MS UI Gothic", "Yu Gothic UI", "Meiryo" }, "Yu Gothic UI" },
        { { "IPAGothic", "MS UI Gothic", "Meiryo" }, "Meiryo" },
        { { "IPAGothic", "MS UI Gothic" }, "MS UI Gothic" },
        { { "IPAGothic" }, "IPAGothic" },
        { { "IPAPGothic", "ipagothic" }, "" }, // names match exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ (grivo::firstInstalledJapaneseTypeface (c.installed), c.chosen) << c.installed.joinIntoString (", ");
}

// Renders one character white on transparent black, glyph pixels only.
juce::Image render (const juce::Font& font, const char* utf8)
{
    juce::Image image (juce::Image::ARGB, 48, 48, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (juce::String::fromUTF8 (utf8), image.getBounds(), juce::Justification::centred, false);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getAlpha() != b.getPixelAt (x, y).getAlpha())
                ++count;
    return count;
}

int inkPixels (const juce::Image& image)
{
    return differingPixels (image, juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
}

// The framework draws a character its face lacks as that face's missing-glyph
// shape, the same for every such character. Two different kanji drawn alike
// are boxes; drawn differently, and unlike the default face, they are glyphs.
TEST (UiFont, JapaneseTextIsDrawnWithRealGlyphs)
{
    const auto defaultFace = juce::Font (juce::String(), "Regular", 32.0f);
    const auto missingA = render (defaultFace, "保");
    const auto missingB = render (defaultFace, "存");
    ASSERT_EQ (differingPixels (missingA, missingB), 0) << "the default face has no kanji: the premise of this test";

    ScopedLanguage japanese (grivo::lang::japanese);
    ASSERT_EQ (grivo::uiTypefaceName(), "Noto Sans CJK JP") << "fonts-noto-cjk is one of the set-up's packages";
    const auto font = uiFont (32.0f, false);
    EXPECT_EQ (font.getTypefaceName(), "Noto Sans CJK JP");
    EXPECT_FLOAT_EQ (font.getHeight(), 32.0f * 1.2f) << "a fifth larger, to read at the English size";
    EXPECT_TRUE (font == uiFont (32.0f, false));
    EXPECT_FALSE (font == uiFont (32.0f, true));

    const auto glyphA = render (font, "保");
    const auto glyphB = render (font, "存");
    EXPECT_GT (inkPixels (glyphA), 40);
    EXPECT_GT (inkPixels (glyphB), 40);
    EXPECT_GT (differingPixels (glyphA, glyphB), 40);
    EXPECT_GT (differingPixels (glyphA, missingA), 40);
}

// Headings in Japanese keep their weight, and Latin words inside Japanese
// texts (GRIVO, MIDI, IR) keep their shapes: the face has a bold of its own
// and letters of proportional width.
TEST (UiFont, JapaneseFaceHasARealBoldAndProportionalLatin)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    ASSERT_EQ (grivo::uiTypefaceName(), "Noto Sans CJK JP");
    for (const auto* text : { "保", "R" })
    {
        SCOPED_TRACE (text);
        const auto regular = inkPixels (render (uiFont (32.0f, false), text));
        const auto bold = inkPixels (render (uiFont (32.0f, true), text));
        EXPECT_GT (regular, 40);
        EXPECT_GT (bold, regular + regular / 8);
        EXPECT_TRUE (uiFont (32.0f, true).isBold());
    }
    for (const bool bold : { false, true })
    {
        const auto font = uiFont (20.0f, bold);
        EXPECT_LT (font.getStringWidthFloat ("iiii"), 0.6f * font.getStringWidthFloat ("WWWW")) << bold;
    }
}

// Where the system lists the Japanese face under its name (Windows' faces,
// a Linux that installs Noto Sans CJK JP as single files), the window makes
// it by that name: its bold is the face's own bold, heavier than its regular,
// and both draw kanji. The collection listed under its name stands in for
// such a system here; the last face of the list, which has no bold, draws
// its regular for both.
TEST (UiFont, JapaneseFaceMadeByItsInstalledNameHasARealBold)
{
#if JUCE_LINUX || JUCE_BSD
    const auto listed = grivo::loadNotoCjkCollection ({ juce::File ("/usr/share/fonts") });
    ASSERT_NE (listed.bold, nullptr) << "fonts-noto-cjk is one of the set-up's packages";
    ASSERT_NE (listed.bold, listed.regular);
#endif
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto missing = render (juce::Font (juce::String(), "Regular", 32.0f), "保");
    int tried = 0;
    for (const juce::String name : grivo::japaneseTypefaces)
    {
        if (! installed.contains (name))
            continue;
        SCOPED_TRACE (name);
        ++tried;
        const bool hasBold = name != "IPAGothic";
        const auto regular = juce::Font (grivo::installedJapaneseFace (name, false)).withHeight (32.0f);
        const auto bold = juce::Font (grivo::installedJapaneseFace (name, true)).withHeight (32.0f);
        EXPECT_EQ (regular.getTypefaceName(), name);
        EXPECT_EQ (bold.getTypefaceName(), name);
        EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
        for (const auto* text : { "保", "R" })
        {
            SCOPED_TRACE (text);
            const auto regularInk = inkPixels (render (regular, text)), boldInk = inkPixels (render (bold, text));
            EXPECT_GT (regularInk, 40);
            if (hasBold)
                EXPECT_GT (boldInk, regularInk + regularInk / 8) << "the bold drawn as the regular";
            else
                EXPECT_GE (boldInk, regularInk);
        }
        EXPECT_GT (differingPixels (render (bold, "保"), missing), 40) << "kanji drawn as the missing glyph";
        EXPECT_GT (differingPixels (render (regular, "保"), missing), 40) << "kanji drawn as the missing glyph";
    }
#if JUCE_LINUX || JUCE_BSD
    EXPECT_GE (tried, 1) << "Noto Sans CJK JP not listed by name after its collection was";
#endif
    if (tried == 0)
        GTEST_SKIP() << "no Japanese face installed under its name";
}

// Another file named like the collection but holding another face, or no
// file at all, leaves the face to the installed names.
TEST (UiFont, CollectionFacesOnlyFromTheirOwnFiles)
{
    juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    EXPECT_EQ (grivo::loadNotoCjkCollection ({ dir }).regular, nullptr);
    const auto fake = dir.getChildFile ("sub/NotoSansCJK-Regular.ttc");
    ASSERT_TRUE (fake.create());
    ASSERT_TRUE (fake.replaceWithText ("not a font"));
    EXPECT_EQ (grivo::loadNotoCjkCollection ({ dir }).regular, nullptr);

    const auto loaded = grivo::loadNotoCjkCollection ({ juce::File ("/usr/share/fonts") });
    ASSERT_NE (loaded.regular, nullptr) << "fonts-noto-cjk is one of the set-up's packages";
    // The real collection cut short, as a broken download or a full disk
    // leaves it: passed by, not handed to the font engine.
    juce::MemoryBlock whole;
    ASSERT_TRUE (juce::File ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").loadFileAsData (whole));
    for (const size_t kept : { (size_t) 12, (size_t) 400, whole.getSize() / 2 })
    {
        ASSERT_TRUE (fake.replaceWithData (whole.getData(), kept));
        EXPECT_EQ (grivo::loadNotoCjkCollection ({ dir }).regular, nullptr) << kept;
    }
    // Cut exactly at the end of the first font's farthest table, the file
    // holds all of that font and is taken; a byte shorter, it is not.
    const auto* bytes = static_cast<const juce::uint8*> (whole.getData());
    const auto read = [bytes] (size_t at, int count) {
        size_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[at + (size_t) i];
        return value;
    };
    const size_t font = read (12, 4), tables = read (font + 4, 2);
    size_t farthest = 0;
    for (size_t i = 0; i < tables; ++i)
        farthest = std::max (farthest, read (font + 12 + 16 * i + 8, 4) + read (font + 12 + 16 * i + 12, 4));
    ASSERT_LT (farthest, whole.getSize());
    for (const auto& [kept, taken] : { std::pair<size_t, bool> { farthest, true }, { farthest - 1, false } })
    {
        ASSERT_TRUE (fake.replaceWithData (whole.getData(), kept));
        EXPECT_EQ (grivo::loadNotoCjkCollection ({ dir }).regular != nullptr, taken) << kept << " of " << whole.getSize() << " bytes";
    }
    dir.deleteRecursively();
    EXPECT_EQ (loaded.regular->getName(), "Noto Sans CJK JP");
    EXPECT_EQ (loaded.regular->getStyle(), "Regular");
    ASSERT_NE (loaded.bold, nullptr);
    EXPECT_EQ (loaded.bold->getStyle(), "Bold");
}
#if JUCE_LINUX || JUCE_BSD
// Two processes that start at once (a parallel test run, two hosts of the
// plug-in) each list the collection through links of their own: the one that
// ends first removes only its own, and the other's stay for the faces it
// makes later. They shared one folder, named before either had made it, and
// the first to end removed the other's links: the next face that one made
// crashed in the font engine.
TEST (UiFont, EachUserOfTheCollectionKeepsItsOwnLinks)
{
    const juce::File collection ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    ASSERT_TRUE (collection.existsAsFile()) << "fonts-noto-cjk is one of the set-up's packages";
    juce::TemporaryFile scratch;
    const auto parent = scratch.getFile();
    ASSERT_TRUE (parent.createDirectory());

    // Both are made before either links anything.
    auto first = std::make_unique<grivo::CollectionLinks> (parent);
    grivo::CollectionLinks second (parent);
    const auto mine = first->add (collection), theirs = second.add (collection);
    ASSERT_NE (mine, juce::File());
    ASSERT_NE (theirs, juce::File());
    EXPECT_NE (mine, theirs);
    EXPECT_FALSE (theirs.isAChildOf (mine.getParentDirectory())) << "one folder for both";

    first.reset();
    EXPECT_FALSE (mine.exists()) << "a folder left behind";
    EXPECT_EQ (theirs.getChildFile ("face.otf").getLinkedTarget().getFullPathName(), collection.getFullPathName())
        << "the other's link went too";
    parent.deleteRecursively();
}
#endif

// The height the ink of `text` stands in `font`.
float inkHeight (const juce::Font& font, const char* utf8)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::fromUTF8 (utf8), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds().getHeight();
}

// Japanese reads at the size English does. The layout was made for the
// English face, whose capitals fill more of a font's height than the
// Japanese face's glyphs do of its taller line: at one height a kanji stands
// about as tall as an English capital (a little taller, as it fills its
// square), and the Japanese face's own capitals as tall as English ones.
TEST (UiFont, JapaneseReadsAtTheSizeOfEnglish)
{
    for (const bool bold : { false, true })
    {
        SCOPED_TRACE (bold ? "bold" : "regular");
        float englishCap = 0.0f;
        {
            ScopedLanguage english (grivo::lang::english);
            englishCap = inkHeight (uiFont (40.0f, bold), "H");
        }
        ScopedLanguage japanese (grivo::lang::japanese);
        ASSERT_EQ (grivo::uiTypefaceName(), "Noto Sans CJK JP");
        const auto font = uiFont (40.0f, bold);
        const auto kanji = inkHeight (font, "国"), cap = inkHeight (font, "H");
        EXPECT_GE (kanji, 1.05f * englishCap);
        EXPECT_LE (kanji, 1.3f * englishCap);
        EXPECT_NEAR (cap, englishCap, 0.08f * englishCap);
    }
}
} // namespace
