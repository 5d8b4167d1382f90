// Line breaking between words and phrases: English at spaces, Japanese after
// punctuation and where a phrase's closing kana meet the next word, never
// inside a word ("マイク", "チューナー").
#include "ui/pages/CabView.h"
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

#include "processor/GrivoProcessor.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace line_breaks_test
{

namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

std::vector<int> opportunities (const juce::String& text)
{
    const auto found = grivo::lineBreakOpportunities (text);
    return { found.begin(), found.end() };
}

TEST (LineBreaks, OpportunitiesFallBetweenWordsAndPhrases)
{
    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "Turn right to mix", { 5, 11, 14 } },
        { "right  now", { 7 } },                                  // after the last of two spaces
        { "\xe5\x8f\xb3\xe3\x81\xab\xe5\x9b\x9e\xe3\x81\x99\xe3\x81\xa8\xe3\x83\x9e\xe3\x82\xa4\xe3\x82\xaf"
          "B\xe3\x82\x92\xe6\xb7\xb7\xe3\x81\x9c\xe3\x81\xbe\xe3\x81\x99", { 2, 5, 10 } }, // 右に|回すと|マイクBを|混ぜます
        { "\xe3\x83\x81\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\x8a\xe3\x83\xbc", {} },             // チューナー: one word
        { "\xe3\x82\xaa\xe3\x83\xb3\xef\xbc\x8f\xe3\x82\xaa\xe3\x83\x95\xe3\x80\x81"
          "\xe3\x83\x81\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\x8a\xe3\x83\xbc", { 6 } },          // オン／オフ、|チューナー
        { "\xe3\x81\xa1\xe3\x82\x87\xe3\x81\xa3\xe3\x81\xa8", {} },                         // ちょっと: small kana stay
        { "A\xef\xbc\x88\xe3\x83\x80\xe3\x83\x96\xe3\x83\xab\xef\xbc\x89\xe3\x81\xa7\xe3\x81\x99", { 1 } }, // A|（ダブル）です: the ending stays with its word
        { "\xe3\x80\x8c" "02 Crunch\xe3\x80\x8d\xe3\x81\xa7 on", { 13 } },                    // 「02 Crunch」で |on: a quoted name is one word, its particle with it
    };
    for (const auto& c : cases)
        EXPECT_EQ (opportunities (u8 (c.text)), c.expected) << c.text;
}

// Words without a space stay whole (a compound verb's own kana are no
// phrase's end: "問い" / "合わせます" broke inside the verb; so is a kana that
// elsewhere closes a phrase, the て of "立て直す", where after "直し" it
// does), and a particle
// stays with the Latin word before it ("GRIVO は", "GmbH の"); a phrase ends
// after a particle or an ending, where the next word may start a line.
TEST (LineBreaks, WordsStayWholeAndParticlesStayWithTheirWord)
{
    const struct { const char* text; std::vector<const char*> lines; } cases[] = {
        { "番号を問い合わせます", { "番号を", "問い合わせます" } },
        { "読み込む前に切り替えます", { "読み込む前に", "切り替えます" } },
        { "設定を立て直します", { "設定を", "立て直します" } },
        { "書き直して下さい", { "書き直して", "下さい" } },
        { "GRIVO は無音です", { "GRIVO は", "無音です" } },
        { "JUCE (Raw Material Software) の GmbH の部品", { "JUCE ", "(Raw ", "Material ", "Software) の ", "GmbH の", "部品" } },
        { "ホストからサンプルレートまで", { "ホストから", "サンプルレートまで" } },
        { "右に回すとマイクBを混ぜます", { "右に", "回すと", "マイクBを", "混ぜます" } },
    };
    for (const auto& c : cases)
    {
        const auto text = u8 (c.text);
        juce::StringArray pieces;
        int from = 0;
        for (const auto at : grivo::lineBreakOpportunities (text))
        {
            pieces.add (text.substring (from, at));
            from = at;
        }
        pieces.add (text.substring (from));
        juce::StringArray expected;
        for (const auto* line : c.lines)
            expected.add (u8 (line));
        EXPECT_EQ (pieces.joinIntoString ("|"), expected.joinIntoString ("|")) << c.text;
    }
}

// Two characters, and whether a line may start with the second: never with
// a closing mark, a full stop or comma, the long-vowel mark or a small kana,
// nor with a particle after a space or a closing mark (it belongs to the word
// before them), nor where kana that close no phrase meet a word,
// even where the first would allow a break (after punctuation, a space or a
// phrase's closing kana); never right after an opening bracket or inside a
// word; always after punctuation and where a phrase's kana meet a word.
TEST (LineBreaks, JapanesePairsBreakOnlyWhereTheSecondMayStartALine)
{
    const struct { const char* pair; bool breaks; } cases[] = {
        { "す。", false }, { "す、", false }, { "ド」", false }, { "ル）", false }, { "A。", false },
        { "。」", false }, { "）、", false }, { "」。", false }, { " 。", false }, { "　」", false },
        { "とー", false }, { "チー", false }, { "。ー", false },
        { "とッ", false }, { "をァ", false }, { "、っ", false }, { "。ぁ", false }, { "チュ", false }, { "ちょ", false }, { "ーャ", false },
        { "「マ", false }, { "（A", false }, { "マイ", false }, { "混ぜ", false }, { "ab", false }, { "a ", false },
        { "」の", false }, { "）で", false }, { " の", false }, { "　は", false }, { " す", false }, { "すキ", false },
        { "。マ", true }, { "、混", true }, { "」マ", true }, { "）混", true }, { "！A", true },
        { "を混", true }, { "とマ", true }, { "をB", true }, { "はキ", true },
        { "A（", true }, { "す「", true }, { " a", true }, { "　混", true },
    };
    for (const auto& c : cases)
    {
        const auto pair = u8 (c.pair);
        ASSERT_EQ (pair.length(), 2) << c.pair;
        EXPECT_EQ (opportunities (pair), c.breaks ? std::vector<int> { 1 } : std::vector<int> {}) << c.pair;
    }
}

// Whatever the width, no line of a broken paragraph starts with a mark
// that may not start one.
TEST (LineBreaks, NoLineStartsWithAMarkThatMayNotStartOne)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    const auto font = uiFont (12.0f, false);
    const auto text = u8 ("「チューナー」をオンにすると、ミュートします。（ちょっと待って）ッァー、。");
    const auto neverFirst = u8 ("。、」）ーっょッァ");
    for (float width = 10.0f; width < 400.0f; width += 3.0f)
    {
        const auto broken = grivo::breakLines (text, font, width, 0);
        for (const auto& line : juce::StringArray::fromLines (broken))
            EXPECT_FALSE (neverFirst.containsChar (line[0])) << "at " << width << ": " << broken;
        EXPECT_EQ (broken.removeCharacters ("\n"), text) << width;
    }
}

// A paragraph whose greedy filling needs exactly the lines there are keeps
// that filling; only one that needs more is spread over them.
TEST (LineBreaks, AParagraphThatFitsItsLinesIsFilledGreedily)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    const auto font = uiFont (12.0f, false);
    const struct { juce::String text, firstLine, greedy, spread; } cases[] = {
        { "aaaa bbbb c", "aaaa bbbb", "aaaa bbbb\nc", "aaaa\nbbbb c" },
        // 右に回すと|マイクBを|混ぜます
        { u8 ("右に回すとマイクBを混ぜます"), u8 ("右に回すとマイクBを"), u8 ("右に回すとマイクBを\n混ぜます"),
          u8 ("右に回すと\nマイクBを混ぜます") },
    };
    for (const auto& c : cases)
    {
        const auto width = font.getStringWidthFloat (c.firstLine);
        EXPECT_EQ (grivo::breakLines (c.text, font, width, 0), c.greedy);
        EXPECT_EQ (grivo::breakLines (c.text, font, width, 2), c.greedy);
        EXPECT_EQ (grivo::breakLines (c.text, font, width, 3), c.greedy);
        // One line narrower, the greedy filling takes three: two are balanced.
        const auto narrower = font.getStringWidthFloat (c.spread.upToFirstOccurrenceOf ("\n", false, false)) + 0.5f;
        ASSERT_LT (narrower, width) << c.text;
        EXPECT_EQ (juce::StringArray::fromLines (grivo::breakLines (c.text, font, narrower, 0)).size(), 3) << c.text;
        EXPECT_EQ (grivo::breakLines (c.text, font, narrower, 2), c.spread);
    }
}

// Every line starts at an opportunity, the lines together are the text, and
// a line of more than one piece fits the width.
void expectWellBroken (const juce::String& text, const juce::String& broken, const juce::Font& font, float width, int maxLines)
{
    const auto lines = juce::StringArray::fromLines (broken);
    if (maxLines > 0)
    {
        EXPECT_LE (lines.size(), maxLines) << broken;
    }
    EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), text.removeCharacters (" ").removeCharacters ("\n"));

    const auto allowed = grivo::lineBreakOpportunities (text);
    int at = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        at = text.indexOf (at, lines[i]);
        ASSERT_GE (at, 0) << lines[i];
        if (i > 0)
        {
            EXPECT_TRUE (allowed.contains (at) || text[at - 1] == '\n') << "line " << i << " starts inside a word: " << broken;
        }
        if (maxLines <= 0 && ! grivo::lineBreakOpportunities (lines[i]).isEmpty())
        {
            EXPECT_LE (font.getStringWidthFloat (lines[i]), width) << lines[i];
        }
        at += lines[i].length();
    }
}

TEST (LineBreaks, LinesBreakOnlyAtOpportunitiesAndFit)
{
    const auto font = uiFont (12.0f, false);
    const juce::String texts[] = {
        "Dual Mono needs a stereo input. Use GRIVO on a stereo track (in a DAW).",
        u8 ("\xe5\x8f\xb3\xe3\x81\xab\xe5\x9b\x9e\xe3\x81\x99\xe3\x81\xa8\xe3\x83\x9e\xe3\x82\xa4\xe3\x82\xaf"
            "B\xe3\x82\x92\xe6\xb7\xb7\xe3\x81\x9c\xe3\x81\xbe\xe3\x81\x99"),
        u8 ("MIDI\xe3\x83\x95\xe3\x83\x83\xe3\x83\x88\xe3\x82\xb9\xe3\x82\xa4\xe3\x83\x83\xe3\x83\x81\xef\xbc\x9a"
            "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x80\x81\xe3\x83\x9a\xe3\x83\x80\xe3\x83\xab"
            "\xe3\x81\xae\xe3\x82\xaa\xe3\x83\xb3\xef\xbc\x8f\xe3\x82\xaa\xe3\x83\x95\xe3\x80\x81"
            "\xe3\x83\x81\xe3\x83\xa5\xe3\x83\xbc\xe3\x83\x8a\xe3\x83\xbc"),
    };
    for (const auto& text : texts)
        for (const auto width : { 60.0f, 90.0f, 140.0f, 400.0f })
            for (const auto maxLines : { 0, 2 })
            {
                SCOPED_TRACE (text + " at " + juce::String (width) + ", lines " + juce::String (maxLines));
                expectWellBroken (text, grivo::breakLines (text, font, width, maxLines), font, width, maxLines);
            }
}

TEST (LineBreaks, TooFewLinesAreBalancedAndFeedsStay)
{
    const auto font = uiFont (12.0f, false);
    // Greedy filling at this width needs three lines; two lines share the
    // words so that the longer one is as short as it can be.
    const juce::String text ("aaaa bbbb cccc");
    const auto width = font.getStringWidthFloat ("aaaa b");
    EXPECT_EQ (grivo::breakLines (text, font, width, 0), "aaaa\nbbbb\ncccc");
    const auto two = grivo::breakLines (text, font, width, 2);
    EXPECT_TRUE (two == "aaaa bbbb\ncccc" || two == "aaaa\nbbbb cccc") << two;
    EXPECT_EQ (grivo::breakLines ("one\ntwo", font, 400.0f, 2), "one\ntwo");
    EXPECT_EQ (grivo::breakLines ({}, font, 400.0f, 2), "");
}

// The cabinet page's blend hint in Japanese breaks between its phrases.
TEST (LineBreaks, BlendHintBreaksBetweenPhrases)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    GrivoProcessor processor;
    CabView page (processor);
    page.setSize (1068, 358);
    const auto text = page.blendHint.getText();
    const auto whole = grivo::tr ("Turn right to mix in mic B");
    ASSERT_NE (whole, "Turn right to mix in mic B") << "no Japanese text";
    const auto allowed = grivo::lineBreakOpportunities (whole);
    int at = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        at = whole.indexOf (at, line);
        ASSERT_GE (at, 0);
        EXPECT_TRUE (at == 0 || allowed.contains (at)) << text;
        at += line.length();
    }
}
} // namespace
} // namespace line_breaks_test
