#include "text/DisplayText.h"

#include <cstring>
#include <new>
#include <vector>

namespace grivo
{
namespace
{
struct Range
{
    juce::juce_wchar first, last;
};

// Shown as spaces: controls (line feeds, returns, tabs, the C1 set with its
// next-line), the line and paragraph separators, the format characters
// (soft hyphen, zero-width spaces and joiners, the bidi marks, embeddings,
// overrides and isolates, the byte-order mark, tags) and lone surrogates.
constexpr Range hiddenCharacters[] {
    { 0x0000, 0x001f }, { 0x007f, 0x009f }, { 0x00ad, 0x00ad }, { 0x0600, 0x0605 }, { 0x061c, 0x061c },
    { 0x06dd, 0x06dd }, { 0x070f, 0x070f }, { 0x0890, 0x0891 }, { 0x08e2, 0x08e2 }, { 0x180e, 0x180e },
    { 0x200b, 0x200f }, { 0x2028, 0x202e }, { 0x2060, 0x2064 }, { 0x2066, 0x206f }, { 0xd800, 0xdfff },
    { 0xfeff, 0xfeff }, { 0xfff9, 0xfffb }, { 0x110bd, 0x110bd }, { 0x110cd, 0x110cd }, { 0x13430, 0x1343f },
    { 0x1bca0, 0x1bca3 }, { 0x1d173, 0x1d17a }, { 0xe0001, 0xe0001 }, { 0xe0020, 0xe007f },
};

// Marks that combine with the character before them, in the scripts a
// file's name commonly carries (accents, Hebrew and Arabic points, Thai and
// Devanagari vowel signs, Hangul's medial and final letters, the kana voicing
// marks, variation selectors, skin-tone modifiers).
constexpr Range combiningMarks[] {
    { 0x0300, 0x036f }, { 0x0483, 0x0489 }, { 0x0591, 0x05bd }, { 0x05bf, 0x05bf }, { 0x05c1, 0x05c2 },
    { 0x05c4, 0x05c5 }, { 0x05c7, 0x05c7 }, { 0x0610, 0x061a }, { 0x064b, 0x065f }, { 0x0670, 0x0670 },
    { 0x06d6, 0x06dc }, { 0x06df, 0x06e4 }, { 0x06e7, 0x06e8 }, { 0x06ea, 0x06ed }, { 0x0900, 0x0903 },
    { 0x093a, 0x094f }, { 0x0951, 0x0957 }, { 0x0962, 0x0963 }, { 0x0e31, 0x0e31 }, { 0x0e34, 0x0e3a },
    { 0x0e47, 0x0e4e }, { 0x1160, 0x11ff }, { 0x1ab0, 0x1aff }, { 0x1dc0, 0x1dff }, { 0x20d0, 0x20ff },
    { 0x302a, 0x302f }, { 0x3099, 0x309a }, { 0xfe00, 0xfe0f }, { 0xfe20, 0xfe2f }, { 0x1f3fb, 0x1f3ff },
    { 0xe0100, 0xe01ef },
};

template <size_t count>
bool isIn (const Range (&ranges)[count], juce::juce_wchar c) noexcept
{
    for (const auto& range : ranges)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

bool isHidden (juce::juce_wchar c) noexcept
{
    return (juce::uint32) c > 0x10ffff || isIn (hiddenCharacters, c);
}

bool isCombining (juce::juce_wchar c) noexcept
{
    return isIn (combiningMarks, c);
}

// A cut moves at most this far to keep a character with its marks; a longer
// run of marks is cut where it stands.
constexpr int maxMarksKept = 16;

using Utf8 = juce::CharPointer_UTF8;

void appendShown (std::vector<juce::juce_wchar>& out, Utf8 from, Utf8 to)
{
    while (from < to)
    {
        const auto c = from.getAndAdvance();
        out.push_back (isHidden (c) ? (juce::juce_wchar) ' ' : c);
    }
}

juce::String toString (std::vector<juce::juce_wchar>& characters)
{
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

juce::String shownText (const juce::String& text, int maxCharacters)
{
    maxCharacters = juce::jmax (3, maxCharacters);
    const auto* bytes = text.toRawUTF8();
    const Utf8 begin (bytes), end (bytes + std::strlen (bytes));

    auto at = begin;
    int count = 0;
    while (count <= maxCharacters && at < end)
    {
        ++at;
        ++count;
    }
    if (count <= maxCharacters)
    {
        bool clean = true;
        for (auto c = begin; clean && c < end;)
            clean = ! isHidden (c.getAndAdvance());
        if (clean)
            return text;
        std::vector<juce::juce_wchar> shown;
        shown.reserve ((size_t) count + 1);
        appendShown (shown, begin, end);
        return toString (shown);
    }

    std::vector<juce::juce_wchar> shown;
    shown.reserve ((size_t) maxCharacters + 2);
    // Two thirds from the start, the rest from the end, where names keep
    // what tells versions and takes apart ("…_v2", "…room B").
    const int headCount = (maxCharacters - 1) * 2 / 3;
    const int tailCount = maxCharacters - 1 - headCount;
    auto headEnd = begin;
    for (int i = 0; i < headCount; ++i)
        ++headEnd;
    auto kept = headEnd;
    for (int i = 0; i < maxMarksKept && kept > begin && isCombining (*kept); ++i)
        --kept; // leaves the character whose marks would be cut off out too
    if (! isCombining (*kept))
        headEnd = kept;

    auto tailStart = end;
    for (int i = 0; i < tailCount; ++i)
        --tailStart;
    for (int i = 0; i < maxMarksKept && tailStart < end && isCombining (*tailStart); ++i)
        ++tailStart; // marks whose character went with the cut

    appendShown (shown, begin, headEnd);
    shown.push_back (0x2026);
    appendShown (shown, tailStart, end);
    return toString (shown);
}

juce::String shownName (const juce::String& name)
{
    // Where names are made for notices, possibly with memory running out: a
    // name that needs nothing is shared as it is, and one that cannot be
    // made goes without.
    try
    {
        return shownText (name, maxShownNameCharacters);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace grivo
