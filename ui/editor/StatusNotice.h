#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Floats over the page while something keeps the plug-in from playing that
// the player cannot see elsewhere (a host preparing a sample rate the chain
// does not play at, a file of the session that did not load): a line or a few
// saying why, in the window's language. The editor's refresh tick shows it,
// sets its text and hides it again; a notice offered a close button lets the
// player put it away.
class StatusNotice : public juce::Component
{
public:
    StatusNotice();
    ~StatusNotice() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows the notice with this text, or hides it when the text is empty;
    // repaints only on a change.
    void show (const juce::String& newText);

    // Gives the notice the close button of the window's look (its title
    // bars' close button, made by the look the notice has now), which calls
    // `onClose`.
    void offerClose (std::function<void()> onClose);

    juce::String text;
    std::unique_ptr<juce::Button> closeButton;

    // Design units: the close button's side and its distance from the box's
    // top and right edges.
    static constexpr int closeSide = 22;
    static constexpr int closeInset = 5;

    // The text as drawn: broken into lines at the places its language allows
    // (never inside a Japanese word), in the largest of the sizes below whose
    // lines fit the box, else in the smallest with the lines that fit, the
    // last one ended by an ellipsis. Made again when the text or the size
    // changes, never in a paint.
    juce::StringArray lines;
    float fontHeight = 13.0f;
    static constexpr float fontHeights[] { 13.0f, 12.0f, 11.0f };

private:
    juce::Rectangle<int> textArea() const;
    void breakText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusNotice)
};
