#pragma once

#include "processor/FileNotice.h"

#include <juce_core/juce_core.h>

// What the window's notice of files that did not load says: the capture's
// line and the response's, each formatted when its notice changes and never
// on a tick that brings nothing new. The player closes the notice; a closed
// line stays away until its notice changes, and the response's goes while
// the cabinet is not the custom response (it is not in use then).
class FileNoticeLines
{
public:
    explicit FileNoticeLines (bool standalone) : standaloneWords (standalone) {}

    // Takes the loader's notices as they are now; true when the text changed.
    bool update (const grivo::FileNotice& capture, const grivo::FileNotice& response, bool responseInUse);
    // The player closed the notice: every line shown goes until its notice changes.
    void close();

    const juce::String& text() const noexcept { return shown; }

private:
    struct Line
    {
        grivo::FileNotice notice;
        juce::String text;
        bool closed = false;
    };
    // Follows a notice; true when it changed (its text is then made again).
    bool follow (Line& line, const grivo::FileNotice& notice, bool capture);
    // The text of the lines not closed; true when it changed.
    bool join();

    bool standaloneWords;
    Line captureLine, responseLine;
    juce::String shown;
};
