#pragma once

#include "processor/FileNotice.h"

#include <juce_core/juce_core.h>

#include <array>

// The words of the window for a file that did not load: why, by the kind of
// refusal, and the notice's line for a capture or a response.
namespace grivo
{
// Each kind of refusal, in the kind's order, with its English text, the key
// of the window's Japanese table; `none` has none (the detail speaks alone).
struct RefusalText
{
    decoder::RefusalKind kind;
    const char* english;
};
extern const std::array<RefusalText, 17> kRefusalTexts;

// Whether a refusal speaks of the circumstances (the decoder program, the
// host's memory and resources) rather than of the file.
bool isCircumstance (decoder::RefusalKind kind) noexcept;

// A reason's own words (a library's message, a path) as the window shows
// them: shown within maxShownDetailCharacters, each path named by its file
// name (a decoder in a bundle's depths is "grivo-decoder").
juce::String shownDetail (const juce::String& detail);

// Why, in the window's language: the kind's text, with the detail (shown as
// shownDetail gives it) in brackets after it; the detail alone for `none`.
juce::String refusalReason (decoder::RefusalKind kind, const juce::String& detail);

// The notice's line for a file of the session that did not load (empty when
// it did): which file and why, and when GRIVO tries again in words the
// plug-in (the host's next preparation) or the standalone application (the
// audio device starting again) keeps. The name is shown as shownName gives it.
juce::String fileNoticeLine (const FileNotice& notice, bool capture, bool standalone);

// When GRIVO tries again, as the end of a sentence.
juce::String retryWords (bool standalone);
} // namespace grivo
