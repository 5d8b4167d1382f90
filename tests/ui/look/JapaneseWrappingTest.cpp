// Every Japanese text of the window that wraps (About, the language note and
// the other alerts, the tooltips, the MIDI help), as it is drawn: no line
// starts with a particle or a closing mark, every line starts where a line
// may start, and every line but a paragraph's last is filled as far as the
// next break opportunity allows, measured in the font it is drawn in.
#include "support/EditorFixture.h"
#include "support/ScopedLanguage.h"

#include "midi/MidiControl.h"
#include "support/FakeMidiDevices.h"
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/dialogs/MidiSettingsView.h"
#include "ui/look/AmpLookAndFeel.h"

namespace japanese_wrapping_test
{
namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// What may not start a line: the particles, the closing marks, the small
// kana and the long-vowel mark.
const juce::String neverFirst = u8 ("のはがをにでともへや、。」』）】〉》〕！？：；，．・ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ");

struct Drawn
{
    juce::StringArray lines;
    juce::Font font;
    float width;
    bool filled = true; // false where too few lines are spread evenly
};

// Checks the lines drawn for `text` (its paragraphs broken into them).
void expectWellWrapped (const juce::String& text, const Drawn& drawn, const juce::String& where)
{
    SCOPED_TRACE (where);
    const auto paragraphs = juce::StringArray::fromLines (text);
    int line = 0;
    for (const auto& paragraph : paragraphs)
    {
        const auto opportunities = grivo::lineBreakOpportunities (paragraph);
        int at = 0;
        bool first = true;
        while (line < drawn.lines.size())
        {
            const auto shown = drawn.lines[line].trim();
            if (shown.isEmpty() && paragraph.trim().isEmpty())
            {
                ++line;
                break;
            }
            const auto start = paragraph.indexOf (at, shown);
            if (start < 0)
                break; // the next paragraph's
            ASSERT_TRUE (first || opportunities.contains (start)) << "a line starts inside a word: " << shown;
            if (! first)
            {
                EXPECT_FALSE (neverFirst.containsChar (shown[0])) << "a line starts with " << shown.substring (0, 1) << ": " << shown;
            }
            const auto end = start + shown.length();
            const bool last = paragraph.substring (end).trim().isEmpty();
            const auto width = drawn.font.getStringWidthFloat (shown);
            bool breakable = false;
            for (const auto o : opportunities)
                breakable = breakable || (o > start && o < end);
            if (breakable)
            {
                EXPECT_LE (width, drawn.width + 0.01f) << shown;
            }
            if (! last && drawn.filled)
            {
                // The next line's first piece would not have fitted on this one.
                int next = paragraph.length();
                for (const auto o : opportunities)
                    if (o > end && paragraph.substring (end, o).trim().isNotEmpty())
                    {
                        next = o;
                        break;
                    }
                const auto longer = paragraph.substring (start, next).trim();
                EXPECT_GT (drawn.font.getStringWidthFloat (longer), drawn.width)
                    << "not filled: \"" << shown << "\" had room for \"" << paragraph.substring (end, next).trim() << "\"";
            }
            first = false;
            at = end;
            ++line;
            if (last)
                break;
        }
    }
    EXPECT_EQ (line, drawn.lines.size()) << "lines left over: " << drawn.lines.joinIntoString (" / ");
}

// A tip's lines as its layout draws them, in the layout's own font.
Drawn tooltipLines (const juce::String& text, float scale)
{
    const auto broken = AmpLookAndFeel::tooltipText (text, scale);
    const auto layout = AmpLookAndFeel::tooltipLayout (text, juce::Colours::white, scale);
    Drawn drawn { {}, {}, AmpLookAndFeel::tooltipMeasure * scale };
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto& l = layout.getLine (i);
        drawn.lines.add (broken.substring (l.stringRange.getStart(), l.stringRange.getEnd()).trim());
        if (i == 0 && ! l.runs.isEmpty())
            drawn.font = l.runs.getFirst()->font;
    }
    return drawn;
}

// An alert's message lines in the font the alert draws its message in: the
// look it is given for its texts (the framework's alert window keeps its
// text to itself, and needs a display to be made at all).
Drawn alertLines (AmpLookAndFeel& look, const juce::String& title, const juce::String& message, juce::Component*)
{
    auto& drawing = look.alertLookFor (title + message);
    return { juce::StringArray::fromLines (drawing.alertMessage (message)), drawing.getAlertWindowMessageFont(),
             AmpLookAndFeel::alertMeasure };
}
} // namespace

class JapaneseWrapping : public EditorTest
{
};

TEST_F (JapaneseWrapping, AboutTheNoteAndEveryAlertWrapAtWordsAndFillTheirLines)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    auto& e = open();
    ASSERT_TRUE (grivo::lang::isJapanese());
    const auto about = e.aboutBox.message();
    expectWellWrapped (about, alertLines (e.lookAndFeel, grivo::tr ("About GRIVO..."), about, &e), "About");
    // Every text of the table as an alert shows it (the language note and the
    // load, save and delete messages among them), in a Japanese window and
    // in an English one (a preset named in Japanese).
    for (const auto& row : grivo::kJapanese)
    {
        const auto text = juce::String::fromUTF8 (row.japanese);
        expectWellWrapped (text, alertLines (e.lookAndFeel, grivo::tr ("Language"), text, &e), text);
    }
    editor.reset();
    ScopedLanguage english (grivo::lang::english);
    auto& en = open();
    ASSERT_FALSE (grivo::lang::isJapanese());
    for (const auto& row : grivo::kJapanese)
    {
        const auto text = juce::String::fromUTF8 (row.japanese);
        expectWellWrapped (text, alertLines (en.lookAndFeel, "GRIVO", text, &en), "in an English window: " + text);
    }
}

TEST_F (JapaneseWrapping, TooltipsWrapAtWordsAndFillTheirLinesAtEveryScale)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    for (const float scale : { 0.6f, 1.0f, 2.0f })
        for (const auto& row : grivo::kJapanese)
        {
            const auto text = juce::String::fromUTF8 (row.japanese);
            expectWellWrapped (text, tooltipLines (text, scale), "tip at " + juce::String (scale) + ": " + text);
        }
}

TEST_F (JapaneseWrapping, MidiHelpWrapsAtWordsInItsLabelsFont)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    FakeMidiDevices devices;
    auto control = std::make_unique<MidiControl> (*processor, devices.source());
    control->stopTimer();
    {
        MidiSettingsView view (*control);
        auto& label = view.helpLabel;
        const auto shown = juce::StringArray::fromLines (label.getText());
        const auto font = label.getLookAndFeel().getLabelFont (label);
        const auto width = (float) (label.getWidth() - label.getBorderSize().getLeftAndRight());
        const auto original = grivo::tr ("Program Change 1, 2, 3... loads your presets in name order (name them \"01 Clean\", "
                                         "\"02 Crunch\"... to choose the order). Click Learn, then press the footswitch (or move "
                                         "the expression pedal).");
        ASSERT_TRUE (grivo::hasCjk (original)) << "the premise: the help has its Japanese text";
        // Spread evenly when the label's lines are fewer than a filling takes.
        const bool spread = juce::StringArray::fromLines (grivo::breakLines (original, font, width, 0)).size() > shown.size();
        ASSERT_GT (shown.size(), 1);
        expectWellWrapped (original, { shown, font, width, ! spread }, "MIDI help");
    }
    control.reset();
}
} // namespace japanese_wrapping_test
