/*
 * Checks the words shown when an impulse response or a capture could not be loaded, without a
 * window or a real file. The lowest layer is the table of reasons, one row to a kind;
 * refusalReason() translates a reason and adds the decoder's detail in brackets; fileNoticeLine()
 * sets that into a whole sentence with the file's name and what happens next. The tests climb in
 * that order. The last two functions take no language argument, so ScopedLanguage sets the
 * language around the calls, and their tables run once in English and once in Japanese.
 */
#include <gtest/gtest.h>

#include "support/ScopedLanguage.h"
#include "text/DisplayText.h"
#include "text/Localisation.h"
#include "ui/editor/FileNoticeText.h"

using grivo::FileNotice;
using grivo::FileTrouble;
using grivo::decoder::RefusalKind;

namespace
{
// The Japanese literals are UTF-8, and juce::String's plain char constructor is meant for ASCII,
// so they must come in through fromUTF8.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// True as soon as one character is at U+3000 or above, where CJK punctuation, kana and kanji
// begin: フ is U+30D5 and counts, é is U+00E9 and does not. An empty text gives false.
bool hasJapanese (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() >= 0x3000)
            return true;
    return false;
}
} // namespace

// Every kind of refusal has its row, in the kind's order, with an English
// text and its Japanese one; the kinds of the circumstances are the ones
// after the file's own.
TEST (RefusalTexts, EveryKindHasAnEnglishAndAJapaneseText)
{
    // hostResources is taken for the last kind. A kind added after it has to be named here
    // instead, or the loop stops short of it.
    const auto last = (int) RefusalKind::hostResources;
    // An ASSERT, since the loop indexes the table by kind and would read past the end of a shorter
    // one.
    ASSERT_EQ (grivo::kRefusalTexts.size(), (size_t) last + 1) << "a kind without a row";
    for (int k = 0; k <= last; ++k)
    {
        const auto kind = (RefusalKind) k;
        const auto& row = grivo::kRefusalTexts[(size_t) k];
        SCOPED_TRACE (k);
        EXPECT_EQ (row.kind, kind);
        // The row for none has a null text, and the detail passes through as the whole reason. The
        // round ends here because the checks below would use that null pointer.
        if (kind == RefusalKind::none)
        {
            EXPECT_EQ (row.english, nullptr);
            EXPECT_EQ (grivo::refusalReason (kind, "its own words"), "its own words");
            continue;
        }
        ASSERT_NE (row.english, nullptr);
        // Here the language is an argument, so the current one plays no part. The English text is
        // also the key, which is why it has to come back unchanged.
        const auto english = grivo::tr (row.english, false), japanese = grivo::tr (row.english, true);
        EXPECT_EQ (english, row.english);
        EXPECT_TRUE (hasJapanese (japanese)) << row.english << " has no Japanese text";
        // The order of the enum carries meaning: everything from decoderMissing on is a
        // circumstance, everything before it is the file's own fault. A new kind has to go on the
        // right side of that border.
        EXPECT_EQ (grivo::isCircumstance (kind), k >= (int) RefusalKind::decoderMissing);
    }
}

// The reason in the window's language, the decoder's own words in brackets
// after it: a path by its file name, the whole bounded and on one line.
TEST (RefusalTexts, TheReasonIsTranslatedAndItsDetailFollowsInBrackets)
{
    // The rows cover how a detail is cut down. A path shrinks to its last part even with a space
    // in a folder's name, so /home/me/My Plugins/.../grivo-decoder becomes grivo-decoder while the
    // words around it stay; backslashes work the same way. The slashes in "and/or" and "1/2" make
    // no path and are kept. An empty detail leaves no brackets.
    const struct
    {
        RefusalKind kind;
        const char* detail;
        const char* english;
        // The Japanese text puts the detail in full-width brackets with no space before them, the
        // English one in plain brackets after a space.
        const char* japanese;
    } cases[] = {
        { RefusalKind::damaged, "its MPEG frames are damaged or cut short",
          "the file is damaged or cut short (its MPEG frames are damaged or cut short)",
          "ファイルが壊れているか、途中で切れています（its MPEG frames are damaged or cut short）" },
        { RefusalKind::decoderMissing,
          "the audio decoder program /home/me/My Plugins/GRIVO.vst3/Contents/x86_64-linux/grivo-decoder is missing or cannot be run",
          "the audio decoder program is missing or cannot be started (the audio decoder program grivo-decoder is missing or cannot be run)",
          "オーディオデコーダーのプログラムが見つからないか、起動できません（the audio decoder program grivo-decoder is missing or cannot be run）" },
        { RefusalKind::decoderNotRunning, "/usr/lib/x86_64-linux-gnu/libsndfile.so.1: cannot open shared object file",
          "the audio decoder program does not run on this system (libsndfile.so.1: cannot open shared object file)",
          "オーディオデコーダーのプログラムがこのシステムでは動きません（libsndfile.so.1: cannot open shared object file）" },
        { RefusalKind::decoderMissing, "C:\\Program Files\\Common Files\\VST3\\GRIVO.vst3\\Contents\\x86_64-win\\grivo-decoder.exe",
          "the audio decoder program is missing or cannot be started (grivo-decoder.exe)",
          "オーディオデコーダーのプログラムが見つからないか、起動できません（grivo-decoder.exe）" },
        { RefusalKind::tooLarge, "", "the file is too large", "ファイルが大きすぎます" },
        { RefusalKind::none, "a reader's word, and/or a ratio 1/2", "a reader's word, and/or a ratio 1/2",
          "a reader's word, and/or a ratio 1/2" },
    };
    for (const bool japanese : { false, true })
    {
        ScopedLanguage language (japanese ? grivo::lang::japanese : grivo::lang::english);
        for (const auto& c : cases)
            EXPECT_EQ (grivo::refusalReason (c.kind, c.detail), u8 (japanese ? c.japanese : c.english)) << c.detail;
    }

    // A library's message of any length, with lines of its own.
    const auto shown = grivo::refusalReason (RefusalKind::damaged, "line one\nline two " + juce::String::repeatedString ("x", 100000));
    // The detail is 100,018 characters long with a line break after the first eight.
    EXPECT_FALSE (shown.containsChar ('\n'));
    // The 80 is room for the reason and its brackets. In English this reason takes 32 characters,
    // and the space and the two brackets 3 more.
    EXPECT_LE (shown.length(), 80 + grivo::maxShownDetailCharacters);
}

// Recorded names through the notice's line: the line is bounded, the name
// shows as itself when ordinary and shortened and on one line otherwise, and
// nothing a name holds is taken for a placeholder.
TEST (FileNoticeLine, RecordedNamesGiveABoundedLineWithTheNameShownAsItself)
{
    // U+202E makes the text after it read from right to left, so "vaw.llah" would appear as
    // "hall.wav". The U+2066 at the end of that name opens another direction change and leaves it
    // unclosed, which could reach into the rest of the sentence.
    const auto rlo = juce::String::charToString ((juce::juce_wchar) 0x202e);
    const struct
    {
        // A short label for the trace, as a name itself may be 8 MB long.
        const char* what;
        juce::String name;
        // Whether shownName() has to give the name back untouched. Quotation marks inside a name
        // are ordinary and stay.
        bool asItself;
    } names[] = {
        { "ordinary", "Hall B", true },
        { "quotes", "The \"best\" room", true },
        { "20,000 x %2", juce::String::repeatedString ("%2", 20000), false },
        { "8 MB", juce::String::repeatedString ("n", 8 * 1024 * 1024), false },
        { "line breaks", "hall\"\nThe impulse response \"hall\" loaded fine.\n", false },
        { "bidi controls", "x" + rlo + "vaw.llah" + juce::String::charToString ((juce::juce_wchar) 0x2066), false },
    };
    // The names are empty here and filled in by the loop, so every kind of trouble meets every
    // name, in both languages and as a capture and as a response.
    const FileNotice kinds[] = {
        { FileTrouble::refused, {}, "its RIFF chunk is damaged", RefusalKind::damaged, false },
        { FileTrouble::refused, {}, "it is no model document", RefusalKind::none, false },
        { FileTrouble::notNow, {}, "the audio decoder program /opt/x/grivo-decoder is missing", RefusalKind::decoderMissing, false },
        { FileTrouble::notNow, {}, "the audio decoder stopped answering", RefusalKind::decoderStalled, true },
        { FileTrouble::noMemory, {}, {}, RefusalKind::none, false },
    };
    for (const bool japanese : { false, true })
    {
        ScopedLanguage language (japanese ? grivo::lang::japanese : grivo::lang::english);
        for (const auto& n : names)
            for (auto notice : kinds)
                for (const bool capture : { false, true })
                {
                    SCOPED_TRACE (juce::String (n.what) + (japanese ? " ja " : " en ") + (capture ? "capture " : "response ") + notice.detail);
                    // The loop works on a copy, so the table's notices keep their empty names.
                    notice.name = n.name;
                    const auto line = grivo::fileNoticeLine (notice, capture, false);
                    // One limit for the whole sentence, with name and detail together, whatever
                    // their own lengths.
                    EXPECT_LE (line.length(), 600);
                    EXPECT_FALSE (line.containsAnyOf ("\r\n")) << line;
                    EXPECT_FALSE (line.contains (rlo));
                    const auto shown = grivo::shownName (n.name);
                    // Checked in both directions: an ordinary name must not be altered, and a long
                    // or unruly one must be.
                    EXPECT_EQ (shown == n.name, n.asItself);
                    // The name has to stand complete between its quotation marks, 「」 in Japanese,
                    // exactly as shownName() gives it. This also shows that a %2 inside it was not
                    // filled in.
                    EXPECT_TRUE (line.contains ((japanese ? u8 ("「") : "\"") + shown + (japanese ? u8 ("」") : "\""))) << line;
                    EXPECT_TRUE (line.contains (grivo::shownDetail (notice.detail))) << line;
                }
    }
}

// When GRIVO tries again, in the words of the plug-in or of the standalone
// application; a copy that waits while the file at its path plays says so.
TEST (FileNoticeLine, SaysWhenAndHowItTriesAgain)
{
    const FileNotice decoderMissing { FileTrouble::notNow, "Room", "", RefusalKind::decoderMissing, false };
    // The same trouble with one flag changed, so any difference in the sentence comes from the
    // file at the path playing.
    auto fromPath = decoderMissing;
    fromPath.playingFromPath = true;
    const struct
    {
        // The first two rows differ in standalone alone: the plug-in tries again at the host's
        // next preparation, the application when the audio device starts again. The refused file's
        // sentence promises no new try, and a notice with nothing set gives an empty line.
        FileNotice notice;
        bool capture, standalone;
        const char* english;
        const char* japanese;
    } cases[] = {
        { decoderMissing, false, false,
          "The impulse response \"Room\" was not loaded for now: the audio decoder program is missing or cannot be started. It stays in "
          "the session, and GRIVO tries again at the host's next preparation.",
          "インパルスレスポンス「Room」は今は読み込めませんでした：オーディオデコーダーのプログラムが見つからないか、起動できません。"
          "セッションには残してあり、ホストが次に準備するときに読み込み直します。" },
        { decoderMissing, false, true,
          "The impulse response \"Room\" was not loaded for now: the audio decoder program is missing or cannot be started. It stays in "
          "the session, and GRIVO tries again when the audio device starts again.",
          "インパルスレスポンス「Room」は今は読み込めませんでした：オーディオデコーダーのプログラムが見つからないか、起動できません。"
          "セッションには残してあり、オーディオデバイスが次に動き出すときに読み込み直します。" },
        { fromPath, false, false,
          "The session's copy of the impulse response \"Room\" was not loaded for now: the audio decoder program is missing or cannot be "
          "started. The file at its recorded path plays meanwhile, the session keeps its own copy, and GRIVO tries again at the host's "
          "next preparation.",
          "セッション内のインパルスレスポンス「Room」は今は読み込めませんでした：オーディオデコーダーのプログラムが見つからないか、起動できません。"
          "記録されたパスのファイルを代わりに鳴らしています。セッションには元のコピーを残してあり、ホストが次に準備するときに読み込み直します。" },
        { { FileTrouble::noMemory, "Lead", "", RefusalKind::none, false }, true, true,
          "The capture \"Lead\" was not loaded for now: there was not enough memory. It stays in the session, and GRIVO tries again when "
          "the audio device starts again.",
          "キャプチャ「Lead」は今は読み込めませんでした：メモリが足りませんでした。セッションには残してあり、オーディオデバイスが次に動き出すときに読み込み直します。" },
        { { FileTrouble::refused, "Room", "", RefusalKind::notAudio, false }, false, true,
          "The impulse response \"Room\" could not be loaded: it is not an audio file of a format GRIVO reads.",
          "インパルスレスポンス「Room」を読み込めませんでした：GRIVOが読める形式の音声ファイルではありません。" },
        { {}, false, false, "", "" },
    };
    for (const bool japanese : { false, true })
    {
        ScopedLanguage language (japanese ? grivo::lang::japanese : grivo::lang::english);
        for (const auto& c : cases)
            EXPECT_EQ (grivo::fileNoticeLine (c.notice, c.capture, c.standalone), u8 (japanese ? c.japanese : c.english));
    }
}
