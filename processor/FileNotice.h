#pragma once

#include "decoder/AudioDecoding.h"

#include <juce_core/juce_core.h>

namespace grivo
{
// Why a file that a state or preset names does not play: memory, the
// decoder (either keeps the file's copy for the next save and the next try)
// or the file's own refusal.
enum class FileTrouble { none, noMemory, notNow, refused };

// The word on one kind of file that the window shows.
struct FileNotice
{
    FileTrouble trouble = FileTrouble::none;
    juce::String name;   // the file's name without extension
    juce::String detail; // why, in English; empty for noMemory
    // What the decoder's refusal of a response says (none for captures and
    // for a lack of memory): the window words it in its own language and
    // shows `detail` beside it.
    decoder::RefusalKind kind = decoder::RefusalKind::none;
    // A kept copy waits while the file at its recorded path plays meanwhile.
    bool playingFromPath = false;
};
} // namespace grivo
