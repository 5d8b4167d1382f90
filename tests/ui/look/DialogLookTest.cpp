// What opens beside the window in its look: alert messages broken between
// words, tooltips at the window's scale beside their control, one row and
// type size for every menu, and menus whose columns keep each heading with
// its items.
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/SlotView.h"

#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace dialog_look_test
{

namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// The broken text is the text's pieces in order, each line fits the width,
// and every line but a paragraph's first starts where the text may break.
void expectBrokenBetweenWords (const juce::String& text, const juce::String& broken, const juce::Font& font, float width)
{
    const auto opportunities = grivo::lineBreakOpportunities (text);
    const auto lines = juce::StringArray::fromLines (broken);
    int at = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        const bool paragraphStart = at == 0 || text[at - 1] == '\n';
        while (! paragraphStart && at < text.length() && text[at] == ' ')
            ++at;
        ASSERT_TRUE (text.substring (at).startsWith (lines[i])) << "line " << i << " is the text's next piece: " << lines[i];
        if (! paragraphStart)
        {
            EXPECT_TRUE (opportunities.contains (at)) << "line " << i << " starts inside a word: " << lines[i];
        }
        EXPECT_LE (font.getStringWidthFloat (lines[i]), width) << lines[i];
        at += lines[i].length();
        if (at < text.length() && text[at] == '\n')
            ++at;
    }
    EXPECT_EQ (at, text.length());
}
} // namespace

TEST (DialogLook, JapaneseAlertMessagesBreakBetweenWordsWithinTheAlertsMeasure)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    AmpLookAndFeel look;
    look.useWindowColours();
    const juce::String texts[] {
        grivo::tr ("The new language is used the next time the GRIVO window opens (in the standalone app: after a restart)."),
        grivo::trf ("ABOUT_TEXT", "https://example.org/grivo", grivo::tr ("ABOUT_ON")),
        grivo::trf ("Delete \"%1\"?", u8 ("とても長いプリセットの名前をつけたクリーンなサウンド"), {}),
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (grivo::hasCjk (text));
        const auto broken = look.alertMessage (text);
        expectBrokenBetweenWords (text, broken, look.getAlertWindowMessageFont(), 440.0f);
    }
    // The note was one line of 742 pixels, wider than the window at its
    // smallest: now two.
    EXPECT_EQ (juce::StringArray::fromLines (look.alertMessage (texts[0])).size(), 2);

    // Latin text is the framework's to break at its spaces.
    const auto latin = juce::String ("Could not load this model: the weights do not match the architecture.");
    EXPECT_EQ (look.alertMessage (latin), latin);
}

TEST (DialogLook, TooltipsFollowTheWindowsScale)
{
    ScopedLanguage english (grivo::lang::english);
    const auto tip = juce::String ("Dual Mono needs a stereo input. Use GRIVO on a stereo track (in a DAW).");
    for (const auto scale : { 0.6f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto one = AmpLookAndFeel::tooltipLayout (tip, juce::Colours::white, 1.0f);
        const auto scaled = AmpLookAndFeel::tooltipLayout (tip, juce::Colours::white, scale);
        ASSERT_GT (one.getNumLines(), 0);
        EXPECT_NEAR (scaled.getLine (0).getLineBoundsY().getLength(), scale * one.getLine (0).getLineBoundsY().getLength(), 1.0f);
        EXPECT_NEAR (scaled.getWidth(), scale * one.getWidth(), 8.0f * scale);

        AmpLookAndFeel look;
        look.setWindowScale (scale);
        const auto bounds = look.getTooltipBounds (tip, { 100, 100 }, { 0, 0, 2200, 1080 });
        EXPECT_NEAR ((float) bounds.getHeight(), scaled.getHeight() + 6.0f * scale, 2.0f);
    }
}

TEST (DialogLook, TooltipsStandBesideTheControlTheyExplain)
{
    const juce::Rectangle<int> area (0, 0, 1100, 540);
    struct Case { const char* where; juce::Rectangle<int> control; };
    const Case cases[] {
        { "top bar", { 746, 12, 34, 34 } },
        { "bottom strip", { 810, 491, 104, 24 } },
        { "right edge", { 1040, 250, 56, 40 } },
        { "left edge", { 2, 250, 40, 40 } },
        { "full height", { 500, 0, 60, 540 } },
    };
    for (const auto scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.where) + " at " + juce::String (scale));
            const auto tip = AmpLookAndFeel::placeTooltip ({ 300, 60 }, c.control, c.control.getCentre(), area, scale);
            EXPECT_TRUE (area.contains (tip)) << tip.toString();
            EXPECT_FALSE (tip.intersects (c.control)) << tip.toString();
            EXPECT_EQ (tip.getWidth(), 300);
        }
    // Without a control the tip goes beside the mouse, on the screen.
    const auto nearMouse = AmpLookAndFeel::placeTooltip ({ 300, 60 }, {}, { 1090, 530 }, area, 1.0f);
    EXPECT_TRUE (area.contains (nearMouse));
    EXPECT_FALSE (nearMouse.contains (juce::Point<int> (1090, 530)));
}

namespace
{
// The ink of a menu row drawn as the menu window draws it: its left edge and
// its lowest row of pixels.
juce::Rectangle<int> rowInk (AmpLookAndFeel& look, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 260, AmpLookAndFeel::menuRowHeight, true);
    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false, text, {}, nullptr, nullptr);
    }
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 100)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}
} // namespace

// The lists asked for rows of their own height and took a larger type than
// the settings and pedal menus; "日本語" in an English menu stood off the
// other items.
TEST (DialogLook, EveryMenuHasOneRowTypeSizeAndAlignment)
{
    ScopedLanguage english (grivo::lang::english);
    AmpLookAndFeel look;
    look.useWindowColours();
    for (const int asked : { 0, 22, 34, 68 })
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("4x12 Closed Back (Modern)", false, asked, w, h);
        EXPECT_EQ (h, AmpLookAndFeel::menuRowHeight) << "a list asking for rows of " << asked;
    }
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), AmpLookAndFeel::menuFontHeight);

    const auto latin = rowInk (look, "Eco"), japanese = rowInk (look, u8 ("日本語"));
    ASSERT_FALSE (latin.isEmpty());
    ASSERT_FALSE (japanese.isEmpty());
    EXPECT_NEAR (japanese.getX(), latin.getX(), 2) << "the items start at one indent";
    EXPECT_NEAR (japanese.getBottom(), latin.getBottom(), 2) << "and stand on one line";
    EXPECT_NEAR (japanese.getHeight(), latin.getHeight(), 4) << "in one size";
}

namespace
{
struct Column { juce::StringArray headings; int height = 0; };

// The columns of a menu as its breaks lay them out, rows measured as the
// menu window measures them.
std::vector<Column> columnsOf (juce::PopupMenu& menu, juce::LookAndFeel& look, std::vector<bool>& headingStartsColumn)
{
    std::vector<Column> columns (1);
    bool startOfColumn = true;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize (item.text, item.isSeparator, item.isSectionHeader ? -1 : 0, w, h);
        if (startOfColumn)
            headingStartsColumn.push_back (item.isSectionHeader);
        if (item.isSectionHeader)
        {
            h += h / 2;
            columns.back().headings.add (item.text);
        }
        columns.back().height += h;
        startOfColumn = item.shouldBreakAfter;
        if (item.shouldBreakAfter)
            columns.emplace_back();
    }
    return columns;
}
} // namespace

// At scale 2 the add-pedal menu split into two columns wherever the
// framework counted half its rows, and "フィルター / EQ" stood at the foot of
// one column with its pedals at the head of the next.
TEST (DialogLook, PedalMenuColumnsKeepEachHeadingWithItsPedals)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        AmpLookAndFeel look;
        look.useWindowColours();
        // Menu units: one column's height below a pedalboard slot on a
        // 1080-line screen at scale 1, 1.5 and 2, and on a 2160-line one at 2.
        struct Case { int columnHeight; bool oneColumn; };
        const Case cases[] { { 805, true }, { 930, true }, { 520, false }, { 405, false }, { 270, false } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (mode == grivo::lang::english ? "English, " : "Japanese, ") + juce::String (c.columnHeight));
            auto menu = SlotView::pedalMenu (3);
            ASSERT_TRUE (AmpLookAndFeel::arrangeMenuColumns (menu, look, c.columnHeight, 1800));
            std::vector<bool> headingStartsColumn;
            const auto columns = columnsOf (menu, look, headingStartsColumn);
            EXPECT_EQ (columns.size() == 1, c.oneColumn);
            for (const auto& column : columns)
                EXPECT_LE (column.height, c.columnHeight) << column.headings.joinIntoString (", ");
            // Every column opens with a heading, so each heading stands in
            // the column of its pedals.
            EXPECT_EQ (std::count (headingStartsColumn.begin(), headingStartsColumn.end(), false), 0);
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                EXPECT_FALSE (it.getItem().isSectionHeader && it.getItem().shouldBreakAfter) << it.getItem().text;
        }

        // Columns that would not fit the screen's width: none, and the caller
        // knows.
        auto menu = SlotView::pedalMenu (0);
        EXPECT_FALSE (AmpLookAndFeel::arrangeMenuColumns (menu, look, 270, 400));
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            EXPECT_FALSE (it.getItem().shouldBreakAfter);
    }
}
} // namespace dialog_look_test
