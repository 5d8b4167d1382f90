#include "text/UiFont.h"

#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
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
        { { "DejaVu Sans", "IPAGothic", "Noto Sans CJK JP" }, "IPAGothic" },
        { { "Meiryo", "Noto Sans CJK JP" }, "Noto Sans CJK JP" },
        { { "MS UI Gothic", "Yu Gothic UI", "Meiryo" }, "Yu Gothic UI" },
        { { "MS UI Gothic" }, "MS UI Gothic" },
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
    ASSERT_EQ (grivo::uiTypefaceName(), "IPAGothic") << "fonts-ipafont-gothic is one of the build's packages";
    const auto font = uiFont (32.0f, false);
    EXPECT_EQ (font.getTypefaceName(), "IPAGothic");
    EXPECT_TRUE (font == uiFont (32.0f, false));

    const auto glyphA = render (font, "保");
    const auto glyphB = render (font, "存");
    EXPECT_GT (inkPixels (glyphA), 40);
    EXPECT_GT (inkPixels (glyphB), 40);
    EXPECT_GT (differingPixels (glyphA, glyphB), 40);
    EXPECT_GT (differingPixels (glyphA, missingA), 40);

    // A face without a bold style still draws its glyphs for bold text.
    const auto bold = render (uiFont (32.0f, true), "保");
    EXPECT_GT (differingPixels (bold, missingA), 40);
}
} // namespace
