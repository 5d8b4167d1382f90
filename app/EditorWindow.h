#pragma once

#include "app/StandaloneChrome.h"
#include "app/WindowContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The standalone application's window: the title bar with the Options
// button, and the content (the bar and the editor) below it. Its size is
// always the title bar's, the bar's and the editor's, all at the editor's
// scale, whatever changed it: the editor's resize corner, the editor
// itself, the bar, or a size given from outside (a window manager's frame),
// which the editor takes as far as it can and the window then follows. The
// editor never grows past the room the window has on its screen.
namespace standalone
{
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (const juce::String& title, juce::Colour background, bool onDesktop);
    ~EditorWindow() override;

    // Puts in new content (owned), or none; the window takes its size.
    void setWindowContent (std::unique_ptr<WindowContent> newContent);
    WindowContent* getWindowContent() const { return content; }

    // The title bar's and the Options button's scale: the editor's.
    float chromeScale() const { return content != nullptr ? content->scale() : 1.0f; }

    // Where the window must stay: the user area of the display that holds
    // it (a test gives its own).
    std::function<juce::Rectangle<int>()> screenArea;

    // The largest editor that keeps the window's right and bottom edges on
    // its screen, with the window's top-left corner at `topLeft`.
    juce::Point<int> editorRoom (juce::Point<int> topLeft) const;
    // The largest editor of its shape whose window fits in width x height:
    // the title bar and the bar grow with the editor.
    juce::Point<int> editorFor (int width, int height) const;

    // Sizes the window to its content.
    void fitToContent();

    void resized() override;
    void moved() override;
    void mouseDown (const juce::MouseEvent&) override;
    // The display gave the window the keyboard: an open chooser keeps it.
    void focusGained (FocusChangeType) override;

    ChromeButton optionsButton;

protected:
    virtual void optionsClicked() {}

private:
    void placeOptions();
    juce::BorderSize<int> contentBorder() const;

    // Sizes the window so that the editor, which constrains itself, gets a
    // size it accepts (for the window's own borders).
    struct DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

        EditorWindow* window = nullptr;
    };

    DecoratorConstrainer decoratorConstrainer;
    WindowContent* content = nullptr;
    bool fitting = false, fitAgain = false;
    juce::Point<int> fittedSize; // the window's size when it last fitted its content
    // Where the window was when it last changed its own size: a window
    // manager that tells no frame size (twm) places the frame where the
    // framework asked for the window, and the window comes down by the
    // frame's title bar at each resize; the first move after the resize is
    // taken back.
    juce::Point<int> keepAt;
    bool keeping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};
} // namespace standalone
