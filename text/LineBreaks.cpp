#include "text/LineBreaks.h"

#include <limits>
#include <vector>

namespace grivo
{
namespace
{
bool isHiragana (juce::juce_wchar c) { return c >= 0x3041 && c <= 0x309f; }
bool isKatakana (juce::juce_wchar c) { return (c >= 0x30a0 && c <= 0x30ff) || (c >= 0x31f0 && c <= 0x31ff); }
bool isKanji (juce::juce_wchar c) { return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf) || c == 0x3005; }
bool isSpace (juce::juce_wchar c) { return c == ' ' || c == 0x3000; }

// Marks that close a phrase: a line may break after them.
bool closesPhrase (juce::juce_wchar c)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe3\x80\x81\xe3\x80\x82\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x91\xe3\x80\x89"
                                                 "\xe3\x80\x8b\xe3\x80\x95\xef\xbc\x89\xef\xbc\x81\xef\xbc\x9f\xef\xbc\x9a"
                                                 "\xef\xbc\x9b\xef\xbc\x8c\xef\xbc\x8e\xe3\x83\xbb"))
        .containsChar (c); // 、。」』】〉》〕）！？：；，．・
}

// Marks that open a phrase: a line may break before them, never after.
bool opensPhrase (juce::juce_wchar c)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x90\xe3\x80\x88\xe3\x80\x8a\xe3\x80\x94\xef\xbc\x88"))
        .containsChar (c); // 「『【〈《〔（
}

// Characters that never start a line: small kana, the long-vowel mark and
// the closing marks.
bool neverStartsLine (juce::juce_wchar c)
{
    return closesPhrase (c) || c == 0x30fc
           || juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3"
                                                    "\xe3\x82\x83\xe3\x82\x85\xe3\x82\x87\xe3\x82\x8e\xe3\x82\xa1\xe3\x82\xa3"
                                                    "\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83\xe3\x83\xa3\xe3\x83\xa5"
                                                    "\xe3\x83\xa7\xe3\x83\xae"))
                  .containsChar (c); // ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ
}

// The particles that close a phrase and attach to the word before them.
bool isParticle (juce::juce_wchar c)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe3\x81\xaf\xe3\x81\x8c\xe3\x82\x92\xe3\x81\xab\xe3\x81\xa7"
                                                 "\xe3\x81\xa8\xe3\x82\x82\xe3\x81\xb8\xe3\x81\xae\xe3\x82\x84"
                                                 "\xe3\x81\xa6\xe3\x81\xb0\xe3\x81\x8b\xe3\x81\xad\xe3\x82\x88"))
        .containsChar (c); // はがをにでともへのやてばかねよ
}

// Where a run of hiragana (text[from, at)) meets the next word: a phrase ends
// there when the run ends in a particle or an ending ("から", "まで"); a
// single kana between kanji is a word's own ending inside a compound
// ("問い合わせ", "読み込む", "切り替え"), no phrase's end.
bool hiraganaRunClosesPhrase (const juce::String& text, int at)
{
    int from = at;
    while (from > 0 && isHiragana (text[from - 1]))
        --from;
    const auto run = text.substring (from, at);
    if (run.isEmpty())
        return false;
    const bool between = run.length() == 1 && from > 0 && isKanji (text[from - 1]) && isKanji (text[at]);
    if (between && ! juce::String (juce::CharPointer_UTF8 ("\xe3\x81\xaf\xe3\x81\x8c\xe3\x82\x92\xe3\x81\xab"
                                                          "\xe3\x81\xa7\xe3\x81\xa8\xe3\x82\x82\xe3\x81\xb8"
                                                          "\xe3\x81\xae\xe3\x82\x84"))
                        .containsChar (run[0])) // はがをにでともへのや: a particle even between kanji
        return false;
    for (const char* ending : { "\xe3\x81\x8b\xe3\x82\x89", "\xe3\x81\xbe\xe3\x81\xa7", "\xe3\x82\x88\xe3\x82\x8a" })
        if (run.endsWith (juce::String (juce::CharPointer_UTF8 (ending)))) // から まで より
            return true;
    return isParticle (run.getLastCharacter());
}

bool mayBreakAt (const juce::String& text, int at)
{
    const auto before = text[at - 1], after = text[at];
    if (isSpace (after) || neverStartsLine (after) || opensPhrase (before))
        return false;
    // A particle belongs to the word before it, across a space ("GRIVO は")
    // or a closing mark ("「02 Crunch」の"); so does any kana after a space,
    // which Japanese sets only beside a Latin word.
    if ((isSpace (before) && isHiragana (after)) || (closesPhrase (before) && isParticle (after)))
        return false;
    if (isSpace (before) || closesPhrase (before) || opensPhrase (after))
        return true;
    return isHiragana (before) && (isKanji (after) || isKatakana (after) || juce::CharacterFunctions::isLetterOrDigit (after))
           && hiraganaRunClosesPhrase (text, at);
}

// One line of a paragraph, its break opportunities as cut points.
struct Paragraph
{
    juce::String text;
    std::vector<int> cuts; // 0, the opportunities, the length
};

juce::String lineBetween (const Paragraph& p, size_t from, size_t to)
{
    return p.text.substring (p.cuts[from], p.cuts[to]).trim();
}

// Greedy filling: as many pieces on a line as fit.
std::vector<size_t> fillGreedily (const Paragraph& p, const juce::Font& font, float width)
{
    std::vector<size_t> starts { 0 };
    for (size_t end = 2; end < p.cuts.size(); ++end)
        if (font.getStringWidthFloat (lineBetween (p, starts.back(), end)) > width)
            starts.push_back (end - 1);
    return starts;
}

// `lines` lines whose widest is as narrow as it can be (a small dynamic
// programme over the cut points; paragraphs are short).
std::vector<size_t> balance (const Paragraph& p, const juce::Font& font, int lines)
{
    const auto n = p.cuts.size() - 1; // pieces
    const auto k = (size_t) juce::jlimit (1, (int) n, lines);
    constexpr auto none = std::numeric_limits<float>::max();
    std::vector<std::vector<float>> best (n + 1, std::vector<float> (k + 1, none));
    std::vector<std::vector<size_t>> from (n + 1, std::vector<size_t> (k + 1, 0));
    best[0][0] = 0.0f;
    for (size_t j = 1; j <= n; ++j)
        for (size_t m = 1; m <= juce::jmin (j, k); ++m)
            for (size_t i = m - 1; i < j; ++i)
                if (best[i][m - 1] < none)
                {
                    const auto w = juce::jmax (best[i][m - 1], font.getStringWidthFloat (lineBetween (p, i, j)));
                    if (w < best[j][m])
                    {
                        best[j][m] = w;
                        from[j][m] = i;
                    }
                }
    std::vector<size_t> starts (k);
    for (size_t j = n, m = k; m > 0; --m)
    {
        starts[m - 1] = from[j][m];
        j = from[j][m];
    }
    return starts;
}
} // namespace

juce::Array<int> lineBreakOpportunities (const juce::String& text)
{
    // A name quoted in corner brackets (「02 Crunch」) is one word: the spaces
    // inside it are no places to break.
    const auto openCorner = (juce::juce_wchar) 0x300c, closeCorner = (juce::juce_wchar) 0x300d;
    juce::Array<int> result;
    const auto length = text.length();
    int quoted = 0;
    for (int i = 1; i < length; ++i)
    {
        if (text[i - 1] == openCorner)
            ++quoted;
        else if (text[i - 1] == closeCorner)
            quoted = juce::jmax (0, quoted - 1);
        if (mayBreakAt (text, i) && ! (quoted > 0 && isSpace (text[i - 1])))
            result.add (i);
    }
    return result;
}

juce::String breakLines (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    std::vector<Paragraph> paragraphs;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        Paragraph p { line, { 0 } };
        for (const auto at : lineBreakOpportunities (line))
            p.cuts.push_back (at);
        p.cuts.push_back (line.length());
        paragraphs.push_back (std::move (p));
    }

    std::vector<std::vector<size_t>> starts;
    size_t total = 0;
    for (const auto& p : paragraphs)
    {
        starts.push_back (fillGreedily (p, font, width));
        total += starts.back().size();
    }
    // Too many lines for the room: spread a single paragraph evenly over
    // the lines there are.
    if (maxLines > 0 && total > (size_t) maxLines && paragraphs.size() == 1)
        starts.front() = balance (paragraphs.front(), font, maxLines);

    juce::StringArray lines;
    for (size_t i = 0; i < paragraphs.size(); ++i)
    {
        const auto& p = paragraphs[i];
        const auto& s = starts[i];
        for (size_t j = 0; j < s.size(); ++j)
            lines.add (lineBetween (p, s[j], j + 1 < s.size() ? s[j + 1] : p.cuts.size() - 1));
    }
    return lines.joinIntoString ("\n");
}
} // namespace grivo
