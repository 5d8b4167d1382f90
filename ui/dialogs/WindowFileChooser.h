#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dialogs/ChooserFolders.h"
#include "ui/look/AmpLookAndFeel.h"

#include <functional>
#include <memory>
#include <vector>

namespace grivo
{
// What a chooser of the window asks for.
struct ChooserRequest
{
    ChooserKind kind = ChooserKind::model;
    bool saving = false;
    juce::String title;         // in the window's language
    juce::String patterns;      // "*.nam", "*.wav;*.flac" ...
    juce::File startFolder;     // where the list opens
    juce::String proposedName;  // the file box's text when saving
};
} // namespace grivo

// The window's own file chooser: a title, the folder box with its "up"
// button, the file list, the file box and the buttons, in the window's
// palette, face and language. It is a component of the window, laid out in
// design units over the whole window (which it dims) so that it scales with
// the window as the pages do; the framework's chooser is a desktop window of
// its own size and colours.
class WindowFileChooser : public juce::Component,
                          private juce::FileBrowserListener,
                          private juce::KeyListener,
                          private juce::FocusChangeListener,
                          private juce::Timer
{
public:
    // `onDone` gets the chosen file, or an empty one when cancelled; it is
    // called once, and the chooser may be deleted inside it.
    WindowFileChooser (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onDone);
    ~WindowFileChooser() override;

    // The box in design units (the window is 1100 x 540).
    static inline const juce::Rectangle<int> boxBounds { 210, 40, 680, 460 };

    // The colours it draws with.
    static const juce::Colour boxColour, fieldColour, outlineColour;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override {}

    // What the buttons do; public so that tests can press them. Saving over
    // a file that is there asks first (askToReplace); the chooser stays open
    // until the player says yes, for another name.
    void confirm();
    void cancel();

    // Asks whether `file` may be replaced and answers true for yes. The
    // window sets it to ask in its own alerts; by default an alert over the
    // chooser asks.
    std::function<void (const juce::File& file, std::function<void (bool replace)> answer)> askToReplace;
    // A place of the folder box as the framework names it ("Home folder",
    // "Documents", "C:\ [Hard Drive]") in the window's language.
    static juce::String placeName (const juce::String& listed);

    // The question's words.
    static juce::MessageBoxOptions replaceQuestion (const juce::File& file);

    // The browser's parts: the file box (where the keyboard starts, its
    // name selected so that typing replaces it), the list, the folder box.
    juce::TextEditor& fileBox() const { return *nameBox; }
    juce::ListBox& fileList() const { return *list; }
    juce::ComboBox& folderBox() const { return *pathBox; }
    // Tab's order: the file box, the list, the buttons, then the folder box
    // and its "up" button.
    std::vector<juce::Component*> focusOrder() const;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Gives the keyboard back to the part the player left it in (the file
    // box, its name selected, if none yet), without selecting what was typed
    // there again. The window calls it when the display hands it the
    // keyboard while the chooser is open: the framework then gives it to the
    // window itself, and a key typed before the chooser's next try would be
    // lost.
    void keepKeyboard();

    juce::FileBrowserComponent& browser() { return *fileBrowser; }
    juce::TextButton& confirmButton() { return okButton; }
    juce::TextButton& cancelButton() { return closeButton; }
    const grivo::ChooserRequest& request() const { return asked; }

private:
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override { confirm(); }
    void browserRootChanged (const juce::File&) override {}
    void finish (const juce::File& file);
    // Takes the keyboard once it is on show, also when it opens as a menu
    // closes and the window has yet to get the focus back.
    void parentHierarchyChanged() override;
    void timerCallback() override;
    // Escape cancels from the file box and the folder box's field too,
    // which would keep the key to themselves; the arrow keys in the file box
    // move the list's selection.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    // Listens to the keys of whatever part takes the keyboard (the folder
    // box makes a new field each time it is edited).
    void globalFocusChanged (juce::Component* focused) override;
    // Takes the keyboard back (for two seconds of tries) once a question
    // over the chooser has closed.
    void takeKeyboardBack();
    int focusTries = 0;
    juce::Component::SafePointer<juce::Component> lastFocused;

    grivo::ChooserRequest asked;
    std::function<void (const juce::File&)> done;
    AmpLookAndFeel look;
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<juce::FileBrowserComponent> fileBrowser;
    juce::TextButton okButton, closeButton;
    juce::TextEditor* nameBox = nullptr;
    juce::ListBox* list = nullptr;
    juce::ComboBox* pathBox = nullptr;
    juce::Button* upButton = nullptr;
    juce::Rectangle<int> titleArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFileChooser)
};
