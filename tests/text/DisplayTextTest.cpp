#include <gtest/gtest.h>

#include "text/DisplayText.h"

#include <vector>

namespace
{
juce::String fromCodePoints (const std::vector<juce::juce_wchar>& points)
{
    auto copy = points;
    copy.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (copy.data()));
}

std::vector<juce::juce_wchar> codePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> points;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        points.push_back (p.getAndAdvance());
    return points;
}

bool isMark (juce::juce_wchar c) { return (c >= 0x300 && c <= 0x36f) || c == 0x3099; }

// Nothing that starts a line or turns the text: no control, separator or
// bidi or other format character is left.
void expectOneQuietLine (const juce::String& shown, const juce::String& what)
{
    for (const auto c : codePoints (shown))
    {
        EXPECT_FALSE (c < 0x20 || (c >= 0x7f && c <= 0x9f)) << what << ": control " << (int) c;
        EXPECT_FALSE (c == 0x2028 || c == 0x2029) << what << ": separator";
        EXPECT_FALSE ((c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
                      || c == 0xfeff || c == 0x061c)
            << what << ": format character " << (int) c;
        EXPECT_FALSE (c >= 0xd800 && c <= 0xdfff) << what << ": lone surrogate";
    }
}
} // namespace

// Names a state or a file may carry, as a notice shows them: an ordinary one
// as itself, a long one by its start and end around an ellipsis within the
// bound, and no character of its own that breaks the line or turns the text.
TEST (ShownText, NamesAreBoundedAndKeptOnOneLineInTheirOwnDirection)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto rlo = juce::String::charToString ((juce::juce_wchar) 0x202e);
    const auto isolate = juce::String::charToString ((juce::juce_wchar) 0x2067);
    const auto popIsolate = juce::String::charToString ((juce::juce_wchar) 0x2069);
    const struct
    {
        const char* what;
        juce::String name, shown; // shown empty: only bounded and quiet
        const char* starts;
        const char* ends;
    } cases[] = {
        { "ordinary", "Hall B 4x12", "Hall B 4x12", "", "" },
        { "quotes", "My \"big\" room 'B'", "My \"big\" room 'B'", "", "" },
        { "Japanese", juce::String::fromUTF8 ("ホール・ルーム"), juce::String::fromUTF8 ("ホール・ルーム"), "", "" },
        { "exactly at the bound", juce::String::repeatedString ("a", grivo::maxShownNameCharacters),
          juce::String::repeatedString ("a", grivo::maxShownNameCharacters), "", "" },
        { "20,000 x %2", juce::String::repeatedString ("%2", 20000), {}, "%2%2%2", "%2%2%2" },
        { "8 MB", "Start-" + juce::String::repeatedString ("m", 8 * 1024 * 1024) + "-end", {}, "Start-mmm", "mmm-end" },
        { "line breaks", "hall\"\nThe impulse response \"hall\" loaded fine.\r\n",
          "hall\" The impulse response \"hall\" loaded fine.  ", "", "" },
        { "bidi override", "room" + rlo + "vaw.exe", "room vaw.exe", "", "" },
        { "isolate", "a" + isolate + "b" + popIsolate + "c", "a b c", "", "" },
        { "tabs, next line, zero width, byte-order mark",
          "a\tb" + juce::String::charToString ((juce::juce_wchar) 0x85) + "c" + juce::String::charToString ((juce::juce_wchar) 0x200b)
              + "d" + juce::String::charToString ((juce::juce_wchar) 0xfeff),
          "a b c d ", "", "" },
        { "lone surrogate", fromCodePoints ({ 'x', 0xd800, 'y' }), "x y", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = grivo::shownName (c.name);
        EXPECT_LE (shown.length(), grivo::maxShownNameCharacters);
        expectOneQuietLine (shown, c.what);
        if (c.shown.isNotEmpty())
        {
            EXPECT_EQ (shown, c.shown);
        }
        else
        {
            EXPECT_EQ (shown.length(), grivo::maxShownNameCharacters);
            EXPECT_TRUE (shown.contains (ellipsis)) << shown;
            EXPECT_TRUE (shown.startsWith (c.starts)) << shown;
            EXPECT_TRUE (shown.endsWith (c.ends)) << shown;
        }
    }
}

// A cut keeps whole characters: a character with its combining marks stays
// together or goes together, and characters past the 16-bit range are never
// split.
TEST (ShownText, ACutKeepsCharactersWithTheirMarks)
{
    const struct
    {
        const char* what;
        std::vector<juce::juce_wchar> unit; // repeated past the bound
    } cases[] = {
        { "accents", { 'e', 0x301 } },
        { "two marks", { 'o', 0x308, 0x301 } },
        { "kana voicing", { 0x304b, 0x3099 } },
        { "emoji", { 0x1f3b8 } },
        { "emoji with a variation selector", { 0x2764, 0xfe0f } },
    };
    for (const auto& c : cases)
        for (int offset = 0; offset < 3; ++offset)
        {
            SCOPED_TRACE (juce::String (c.what) + " offset " + juce::String (offset));
            std::vector<juce::juce_wchar> points ((size_t) offset, 'x');
            for (int i = 0; i < 80; ++i)
                points.insert (points.end(), c.unit.begin(), c.unit.end());
            const auto shown = codePoints (grivo::shownText (fromCodePoints (points), 30));
            ASSERT_LE (shown.size(), 30u);
            size_t cut = 0;
            while (cut < shown.size() && shown[cut] != 0x2026)
                ++cut;
            ASSERT_LT (cut, shown.size());
            // The head ends after a whole unit (or inside the x's before it);
            // the tail starts with one and ends with the text.
            if (cut > (size_t) offset)
            {
                EXPECT_EQ ((cut - (size_t) offset) % c.unit.size(), 0u) << "a character was parted from its marks";
            }
            EXPECT_FALSE (cut + 1 < shown.size() && isMark (shown[cut + 1])) << "the tail starts with another's mark";
            EXPECT_EQ ((shown.size() - cut - 1) % c.unit.size(), 0u);
            EXPECT_EQ (shown.back(), c.unit.back());
        }
}
