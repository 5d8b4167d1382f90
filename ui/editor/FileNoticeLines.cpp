#include "ui/editor/FileNoticeLines.h"

#include "ui/editor/FileNoticeText.h"

namespace
{
// The same text, seen at once when the two share their characters (a notice
// copied from the loader's unchanged one does).
bool sameText (const juce::String& a, const juce::String& b)
{
    return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
}

bool sameNotice (const grivo::FileNotice& a, const grivo::FileNotice& b)
{
    return a.trouble == b.trouble && a.kind == b.kind && a.playingFromPath == b.playingFromPath && sameText (a.name, b.name)
           && sameText (a.detail, b.detail);
}
} // namespace

bool FileNoticeLines::follow (Line& line, const grivo::FileNotice& notice, bool capture)
{
    const bool changed = ! sameNotice (line.notice, notice);
    // Kept even when only equal, so that the next tick sees shared characters.
    line.notice = notice;
    if (! changed)
        return false;
    line.text = grivo::fileNoticeLine (notice, capture, standaloneWords);
    line.closed = false;
    return true;
}

bool FileNoticeLines::update (const grivo::FileNotice& capture, const grivo::FileNotice& response, bool responseInUse)
{
    bool changed = follow (captureLine, capture, true);
    changed = follow (responseLine, response, false) || changed;
    if (! responseInUse && ! responseLine.closed && responseLine.text.isNotEmpty())
    {
        responseLine.closed = true;
        changed = true;
    }
    return changed && join();
}

void FileNoticeLines::close()
{
    captureLine.closed = responseLine.closed = true;
    join();
}

bool FileNoticeLines::join()
{
    juce::String text;
    for (const auto* line : { &captureLine, &responseLine })
        if (! line->closed && line->text.isNotEmpty())
            text << (text.isEmpty() ? "" : "\n") << line->text;
    if (text == shown)
        return false;
    shown = text;
    return true;
}
