#pragma once

#include "app/StandaloneChrome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The standalone window's content: the processor's editor with the bar
// above it while the bar has something to say (no device, the input muted).
// The editor's size is the content's measure: the window sizes itself to
// what the content wants (wantedSize), and the content hears about every
// change of it, whoever made it (the resize corner, the editor itself, the
// bar coming or going). A size the window is given from outside (a window
// manager's frame) goes to the editor, which takes the nearest size it
// accepts; the window then follows the editor again.
namespace standalone
{
class WindowContent : public juce::Component,
                      private juce::ComponentListener
{
public:
    WindowContent (juce::AudioProcessor& processor, std::function<void()> onSettings);
    ~WindowContent() override;

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }
    // The window's scale, from the editor's width.
    float scale() const;
    int noticeHeight() const;
    // The bar over the editor, at the editor's width, and the editor.
    juce::Point<int> wantedSize() const;

    // Heard whenever wantedSize may have changed.
    std::function<void()> onWantedSizeChanged;
    // The largest editor the window has room for on its screen, beside the
    // editor's own limits ({} for no bound): asked at every resize.
    std::function<juce::Point<int>()> editorRoom;
    // Sizes the editor (within its limits and the room) and so the window.
    void setEditorSize (juce::Point<int> size);

    void resized() override;

    FeedbackNotice notice;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // The editor's own limits, and no more than the room the window has.
    struct RoomConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

        std::function<juce::Point<int>()> room;
        int ownMaxWidth = 0, ownMaxHeight = 0;
    };

    juce::AudioProcessor& processor;
    RoomConstrainer constrainer; // before the editor, which holds it to the end
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowContent)
};
} // namespace standalone
