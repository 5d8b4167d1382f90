// The framework's own controls draw their captions in the look-and-feel's
// default sans face; in Japanese mode that must be the CJK face, or every
// text button of the window shows boxes.
#include "text/UiFont.h"
#include "ui/AmpLookAndFeel.h"

#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace
{
juce::Image buttonWith (juce::LookAndFeel& lookAndFeel, const char* utf8)
{
    juce::TextButton button (juce::String::fromUTF8 (utf8));
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 40);
    auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    button.setLookAndFeel (nullptr);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

TEST (LookAndFeelFont, TextButtonsDrawJapaneseCaptionsAsGlyphs)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    ASSERT_EQ (grivo::uiTypefaceName(), "IPAGothic") << "fonts-ipafont-gothic is one of the build's packages";

    // Two different kanji drawn alike are the missing-glyph box.
    juce::LookAndFeel_V4 plain;
    ASSERT_EQ (differingPixels (buttonWith (plain, "保"), buttonWith (plain, "存")), 0)
        << "the default face has no kanji: the premise of this test";

    AmpLookAndFeel ours;
    EXPECT_GT (differingPixels (buttonWith (ours, "保"), buttonWith (ours, "存")), 20);
}

// A tooltip as its window draws it: sized by the look-and-feel, then painted.
juce::Image tooltipWith (juce::LookAndFeel& lookAndFeel, const char* utf8)
{
    const auto text = juce::String::fromUTF8 (utf8);
    const auto bounds = lookAndFeel.getTooltipBounds (text, { 10, 10 }, { 0, 0, 800, 600 });
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
    return image;
}

TEST (LookAndFeelFont, TooltipsDrawJapaneseAsGlyphs)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    juce::LookAndFeel_V4 plain;
    ASSERT_EQ (differingPixels (tooltipWith (plain, "保"), tooltipWith (plain, "存")), 0)
        << "the framework's tooltip font has no kanji: the premise of this test";

    AmpLookAndFeel ours;
    const auto a = tooltipWith (ours, "保"), b = tooltipWith (ours, "存");
    ASSERT_EQ (a.getBounds(), b.getBounds());
    EXPECT_GT (differingPixels (a, b), 20);

    // A long tip still wraps into lines no wider than the framework's.
    const auto wide = ours.getTooltipBounds (juce::String::fromUTF8 ("ステレオ入力が必要です。ステレオトラックで使ってください。左右それぞれが同じ設定の別々のペダル、アンプ、キャビネットを通ります。"),
                                             { 10, 10 }, { 0, 0, 800, 600 });
    EXPECT_LE (wide.getWidth(), 414);
    EXPECT_GT (wide.getHeight(), 2 * 13);
}

TEST (LookAndFeelFont, EnglishKeepsTheDefaultFace)
{
    ScopedLanguage english (grivo::lang::english);
    AmpLookAndFeel ours;
    juce::TextButton button ("Save");
    juce::Label label;
    EXPECT_EQ (ours.getTextButtonFont (button, 30).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (ours.getLabelFont (label).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (ours.getPopupMenuFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}
} // namespace
