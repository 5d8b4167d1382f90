#include "ui/editor/FileNoticeText.h"

#include "text/DisplayText.h"
#include "text/Localisation.h"

#include <cstddef>
#include <vector>

namespace grivo
{
using decoder::RefusalKind;

const std::array<RefusalText, 17> kRefusalTexts { {
    { RefusalKind::none, nullptr },
    // The file's own.
    { RefusalKind::notAudio, "it is not an audio file of a format GRIVO reads" },
    { RefusalKind::empty, "the file holds no sound" },
    { RefusalKind::damaged, "the file is damaged or cut short" },
    { RefusalKind::outOfBounds, "its channels, sample rate or length are beyond what GRIVO loads" },
    { RefusalKind::tooLarge, "the file is too large" },
    { RefusalKind::tooSlow, "decoding it took longer than it is given" },
    { RefusalKind::tooMuchMemory, "decoding it needed more memory than it is given" },
    { RefusalKind::decoderFailed, "the audio decoder stopped while decoding it" },
    { RefusalKind::malformedAnswer, "the audio decoder gave no usable answer for it" },
    // The circumstances'.
    { RefusalKind::decoderMissing, "the audio decoder program is missing or cannot be started" },
    { RefusalKind::decoderNotRunning, "the audio decoder program does not run on this system" },
    { RefusalKind::decoderOtherVersion, "the audio decoder program belongs to another version of GRIVO" },
    { RefusalKind::decoderEnded, "the audio decoder program ended before it answered" },
    { RefusalKind::decoderStalled, "the audio decoder program stopped answering" },
    { RefusalKind::hostMemory, "there was not enough memory" },
    { RefusalKind::hostResources, "the system had no process or file handle to spare" },
} };

bool isCircumstance (RefusalKind kind) noexcept
{
    return kind >= RefusalKind::decoderMissing;
}

namespace
{
using Characters = std::vector<juce::juce_wchar>;

bool isSeparator (juce::juce_wchar c) noexcept { return c == '/' || c == '\\'; }

// The character at i, or 0 past the end.
juce::juce_wchar at (const Characters& text, size_t i) noexcept { return i < text.size() ? text[i] : 0; }

// Where a path begins: a slash, a drive ("C:\", "C:/") or a network share
// ("\\server"), at the start or after a space, a bracket or a quote.
bool startsPath (const Characters& text, size_t i)
{
    if (i > 0)
        if (const auto before = text[i - 1]; before != ' ' && before != '(' && before != '[' && before != '"' && before != '\'')
            return false;
    const auto c = text[i];
    if (c == '/' || (c == '\\' && at (text, i + 1) == '\\'))
        return true;
    return juce::CharacterFunctions::isLetter (c) && at (text, i + 1) == ':' && isSeparator (at (text, i + 2));
}

// Where the clause a path stands in ends: a closing bracket, a comma or
// semicolon, a colon before a space, or the end. A path may hold spaces
// ("/home/me/My Plugins/…"); its file name is taken up to the next space.
size_t clauseEnd (const Characters& text, size_t from)
{
    for (auto i = from; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (c == ')' || c == ']' || c == ',' || c == ';' || (c == ':' && at (text, i + 1) == ' '))
            return i;
    }
    return text.size();
}

// Every path in the text named by its last part.
juce::String namePathsByFileName (const juce::String& text)
{
    Characters in, out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        in.push_back (p.getAndAdvance());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (! startsPath (in, i))
        {
            out.push_back (in[i]);
            continue;
        }
        const auto end = clauseEnd (in, i);
        auto name = i;
        for (auto j = i; j < end; ++j)
            if (isSeparator (in[j]))
                name = j + 1;
        auto nameEnd = name;
        while (nameEnd < end && in[nameEnd] != ' ')
            ++nameEnd;
        out.insert (out.end(), in.begin() + (std::ptrdiff_t) name, in.begin() + (std::ptrdiff_t) nameEnd);
        i = nameEnd - 1;
    }
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (out.data()));
}

// The most of a detail that is read for its paths: a library's message
// longer than this is cut before it is looked at.
constexpr int maxDetailRead = 1024;
} // namespace

juce::String shownDetail (const juce::String& detail)
{
    if (detail.isEmpty())
        return {};
    return shownText (namePathsByFileName (shownText (detail, maxDetailRead)), maxShownDetailCharacters);
}

juce::String refusalReason (RefusalKind kind, const juce::String& detail)
{
    const auto shown = shownDetail (detail);
    const auto index = (size_t) kind;
    const char* english = index < kRefusalTexts.size() ? kRefusalTexts[index].english : nullptr;
    if (english == nullptr)
        return shown;
    if (shown.isEmpty())
        return tr (english);
    return trf ("%1 (%2)", tr (english), shown);
}

juce::String retryWords (bool standalone)
{
    return tr (standalone ? "GRIVO tries again when the audio device starts again."
                          : "GRIVO tries again at the host's next preparation.");
}

juce::String fileNoticeLine (const FileNotice& notice, bool capture, bool standalone)
{
    if (notice.trouble == FileTrouble::none)
        return {};
    const auto name = shownName (notice.name);
    if (notice.trouble == FileTrouble::refused)
    {
        if (notice.kind == RefusalKind::none)
            return trf (capture ? "The capture \"%1\" was not loaded: %2." : "The impulse response \"%1\" was not loaded: %2.",
                        name, shownDetail (notice.detail));
        return trf (capture ? "The capture \"%1\" could not be loaded: %2." : "The impulse response \"%1\" could not be loaded: %2.",
                    name, refusalReason (notice.kind, notice.detail));
    }

    // Kept for the next save and the next try: memory, or the decoder.
    const auto kind = notice.trouble == FileTrouble::noMemory && notice.kind == RefusalKind::none ? RefusalKind::hostMemory
                                                                                                  : notice.kind;
    const auto reason = refusalReason (kind, notice.detail);
    if (notice.playingFromPath)
        return trf (capture ? "The session's copy of the capture \"%1\" was not loaded for now: %2. The file at its recorded path "
                              "plays meanwhile, the session keeps its own copy, and %3"
                            : "The session's copy of the impulse response \"%1\" was not loaded for now: %2. The file at its "
                              "recorded path plays meanwhile, the session keeps its own copy, and %3",
                    name, reason, retryWords (standalone));
    return trf (capture ? "The capture \"%1\" was not loaded for now: %2. It stays in the session, and %3"
                        : "The impulse response \"%1\" was not loaded for now: %2. It stays in the session, and %3",
                name, reason, retryWords (standalone));
}
} // namespace grivo
