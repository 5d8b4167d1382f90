// The framework's own controls draw their captions in the look-and-feel's
// default sans face; in Japanese mode that must be the CJK face, or every
// text button of the window shows boxes.
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"

#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using grivo::test::differingPixels;

juce::Image buttonWith (juce::LookAndFeel& lookAndFeel, const char* utf8)
{
    juce::TextButton button (juce::String::fromUTF8 (utf8));
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 40);
    auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    button.setLookAndFeel (nullptr);
    return image;
}

TEST (LookAndFeelFont, TextButtonsDrawJapaneseCaptionsAsGlyphs)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    ASSERT_EQ (grivo::uiTypefaceName(), "Noto Sans CJK JP") << "fonts-noto-cjk is one of the set-up's packages";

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

// Japanese tips break between words and phrases, as the window's other
// texts do ("チュー/ナー" broke inside the word): each line fits the tip's
// width, and every line after the first starts where the text may break.
TEST (LookAndFeelFont, JapaneseTooltipsBreakBetweenWords)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    const char* keys[] = {
        "MIDI footswitch: presets, pedals on/off, tuner",
        "Dual Mono: left and right each go through their own pedals, amp and cabinet with the same settings (e.g. two "
        "double-tracked takes). Uses about twice the CPU.",
        "Dual Mono needs a stereo input. Use GRIVO on a stereo track (in a DAW).",
        "Add four more slots (scroll right to see them)",
        "Remove the last four slots (only when they are empty)",
    };
    int broken = 0;
    for (const auto* key : keys)
    {
        const auto text = grivo::tr (key);
        SCOPED_TRACE (text);
        ASSERT_TRUE (grivo::hasCjk (text)) << "the table has this tip in Japanese";
        const auto lines = juce::StringArray::fromLines (AmpLookAndFeel::tooltipText (text));
        EXPECT_EQ (AmpLookAndFeel::tooltipLayout (text, juce::Colours::black).getNumLines(), lines.size())
            << "the layout adds no breaks of its own";
        const auto opportunities = grivo::lineBreakOpportunities (text);
        int at = 0;
        for (int i = 0; i < lines.size(); ++i)
        {
            while (at < text.length() && text[at] == ' ')
                ++at;
            ASSERT_TRUE (text.substring (at).startsWith (lines[i])) << "line " << i << " is the text's next piece";
            if (i > 0)
            {
                EXPECT_TRUE (opportunities.contains (at)) << "line " << i << " starts inside a word: " << lines[i];
            }
            EXPECT_LE (grivo::japaneseFont (13.0f, true).getStringWidthFloat (lines[i]), 400.0f);
            at += lines[i].length();
        }
        EXPECT_EQ (at, text.length());
        broken += lines.size() > 1 ? 1 : 0;
    }
    EXPECT_GE (broken, 2) << "the long tips take more than one line";
}

// A menu item drawn as the menu window draws it.
juce::Image menuItemWith (juce::LookAndFeel& lookAndFeel, const char* utf8)
{
    juce::Image image (juce::Image::ARGB, 160, 30, true);
    juce::Graphics g (image);
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 160, 30 }, false, true, false, false, false,
                                   juce::String::fromUTF8 (utf8), {}, nullptr, nullptr);
    return image;
}

// The settings menu's "日本語" item, and a preset or a label named in
// Japanese, are Japanese text in an English window too.
TEST (LookAndFeelFont, JapaneseTextInAnEnglishWindowDrawsAsGlyphs)
{
    ScopedLanguage english (grivo::lang::english);
    juce::LookAndFeel_V4 plain;
    ASSERT_EQ (differingPixels (menuItemWith (plain, "保"), menuItemWith (plain, "存")), 0)
        << "the default face has no kanji: the premise of this test";

    AmpLookAndFeel ours;
    EXPECT_GT (differingPixels (menuItemWith (ours, "保"), menuItemWith (ours, "存")), 20);
    EXPECT_GT (differingPixels (buttonWith (ours, "保"), buttonWith (ours, "存")), 20);
    // Latin text keeps the default face.
    juce::TextButton latin ("Save"), kanji (juce::String::fromUTF8 ("保存"));
    EXPECT_EQ (ours.getTextButtonFont (latin, 30).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (ours.getTextButtonFont (kanji, 30).getTypefaceName(), "Noto Sans CJK JP");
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
