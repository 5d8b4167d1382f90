#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Floats over the page while something keeps the plug-in from playing that
// the player cannot see elsewhere (a host preparing a sample rate the chain
// does not play at, a file of the session that did not load): a line or a few
// saying why, in the window's language. The
// editor's refresh tick shows it, sets its text and hides it again.
class StatusNotice : public juce::Component
{
public:
    StatusNotice();

    void paint (juce::Graphics&) override;

    // Shows the notice with this text, or hides it when the text is empty;
    // repaints only on a change.
    void show (const juce::String& newText);

    juce::String text;
    // Lines the text may take in the box, its own line breaks included.
    int maxLines = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusNotice)
};
