#include "ui/dialogs/WindowFileChooser.h"

#include "text/Localisation.h"
#include "text/UiFont.h"

const juce::Colour WindowFileChooser::boxColour { 0xff222125 };  // the menus' and alerts' background
const juce::Colour WindowFileChooser::fieldColour { 0xff29282c }; // the window's lists and fields
const juce::Colour WindowFileChooser::outlineColour { 0xff47454b };

namespace
{
using juce::Colour;

constexpr int buttonWidth = 110, buttonHeight = 30, titleHeight = 44;

juce::Font titleFont (const juce::String& title)
{
    return grivo::hasCjk (title) ? grivo::japaneseFont (17.0f, true) : uiFont (17.0f, true);
}

// Every colour the framework's browser, list, boxes and scroll bars read,
// from the window's palette: nothing falls through to the framework's
// blue-slate scheme.
void useChooserColours (AmpLookAndFeel& look)
{
    look.setColourScheme ({ col::panel, WindowFileChooser::fieldColour, WindowFileChooser::boxColour,
                            WindowFileChooser::outlineColour, col::ink, col::lamp, col::ink,
                            col::lamp.withAlpha (0.55f), col::ink });
    look.useWindowColours();
    const auto field = WindowFileChooser::fieldColour;
    const auto selected = col::lamp.withAlpha (0.55f);
    const std::pair<int, Colour> colours[] {
        { juce::ListBox::backgroundColourId, field },
        { juce::ListBox::outlineColourId, WindowFileChooser::outlineColour },
        { juce::ListBox::textColourId, col::ink },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, selected },
        { juce::DirectoryContentsDisplayComponent::textColourId, col::ink },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, col::ink },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, field },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, col::ink },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, col::mute },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, field },
        { juce::FileBrowserComponent::filenameBoxTextColourId, col::ink },
        { juce::TextEditor::backgroundColourId, field },
        { juce::TextEditor::textColourId, col::ink },
        { juce::TextEditor::outlineColourId, WindowFileChooser::outlineColour },
        { juce::TextEditor::focusedOutlineColourId, col::mute },
        { juce::TextEditor::highlightColourId, selected },
        { juce::TextEditor::highlightedTextColourId, col::ink },
        { juce::CaretComponent::caretColourId, col::ink },
        { juce::ScrollBar::thumbColourId, col::mute.withAlpha (0.6f) },
        { juce::ScrollBar::trackColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, col::mute },
        { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
    };
    for (const auto& [id, colour] : colours)
        look.setColour (id, colour);
}

// The framework's browser with the folder box's places ("Home folder",
// "Desktop") in the window's language.
class PlacesBrowser : public juce::FileBrowserComponent
{
public:
    using FileBrowserComponent::FileBrowserComponent;

    void getRoots (juce::StringArray& names, juce::StringArray& paths) override
    {
        getDefaultRoots (names, paths);
        for (auto& name : names)
            name = WindowFileChooser::placeName (name);
    }

    // The framework lists its places while it is built, before the names
    // above can be asked: listed again.
    void listPlaces()
    {
        resetRecentPaths();
        setRoot (getRoot());
    }
};

// Tab's order through the chooser, as the chooser gives it; inside another
// part (the folder box's field) the framework's order of that part.
class ChooserFocusOrder : public juce::ComponentTraverser
{
public:
    explicit ChooserFocusOrder (const WindowFileChooser& owner) : chooser (owner) {}

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        if (parent != &chooser)
            return juce::KeyboardFocusTraverser().getDefaultComponent (parent);
        const auto all = getAllComponents (parent);
        return all.empty() ? nullptr : all.front();
    }
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }

    std::vector<juce::Component*> getAllComponents (juce::Component*) override
    {
        std::vector<juce::Component*> all;
        for (auto* c : chooser.focusOrder())
            if (c != nullptr && c->isShowing() && c->isEnabled())
                all.push_back (c);
        return all;
    }

private:
    juce::Component* step (juce::Component* current, int by)
    {
        const auto all = getAllComponents (nullptr);
        const auto n = (int) all.size();
        for (int i = 0; i < n; ++i)
            if (all[(size_t) i] == current || all[(size_t) i]->isParentOf (current))
                return all[(size_t) ((i + by + n) % n)];
        return n > 0 ? all.front() : nullptr;
    }

    const WindowFileChooser& chooser;
};

// The file name as typed, with the first pattern's extension when it has
// none of the patterns' ("my tone" and "Gig.v2" save as "my tone.dat" and
// "Gig.v2.dat"); the name of a file that is there is the player's ("take.wav"
// stays, and asks before it replaces).
juce::File withExtension (const juce::File& file, const juce::String& patterns)
{
    if (file.existsAsFile())
        return file;
    juce::StringArray wildcards;
    wildcards.addTokens (patterns, ";,", "\"'");
    wildcards.trim();
    wildcards.removeEmptyStrings();
    for (const auto& w : wildcards)
        if (w == "*" || w == "*.*" || file.getFileName().matchesWildcard (w, true))
            return file;
    if (wildcards.isEmpty() || ! wildcards[0].startsWith ("*."))
        return file;
    return file.getSiblingFile (file.getFileName() + wildcards[0].substring (1));
}
} // namespace

WindowFileChooser::WindowFileChooser (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onDone)
    : asked (request), done (std::move (onDone))
{
    using grivo::tr;
    useChooserColours (look);

    filter = std::make_unique<juce::WildcardFileFilter> (request.patterns.isEmpty() ? juce::String ("*") : request.patterns,
                                                         "*", request.title);
    const int browserFlags = (request.saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                           | juce::FileBrowserComponent::canSelectFiles;
    auto start = request.startFolder.isDirectory() ? request.startFolder
                                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (request.saving && request.proposedName.isNotEmpty())
        start = start.getChildFile (juce::File::createLegalFileName (request.proposedName));
    auto browser = std::make_unique<PlacesBrowser> (browserFlags, start, filter.get(), nullptr);
    browser->listPlaces();
    fileBrowser = std::move (browser);
    fileBrowser->setFilenameBoxLabel (tr ("File:"));
    fileBrowser->addListener (this);
    addAndMakeVisible (*fileBrowser);

    okButton.setButtonText (request.saving ? tr ("Save") : tr ("Open"));
    okButton.onClick = [this] { confirm(); };
    closeButton.setButtonText (tr ("Cancel"));
    closeButton.onClick = [this] { cancel(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (closeButton);

    // After the children are there: each takes the look and the colours it
    // reads from it now (the browser colours its boxes as the look changes).
    setLookAndFeel (&look);
    for (auto* child : fileBrowser->getChildren())
        if (auto* up = dynamic_cast<juce::DrawableButton*> (child))
        {
            up->setTooltip (tr ("Go up to the parent folder"));
            upButton = up;
        }
        else if (auto* box = dynamic_cast<juce::TextEditor*> (child))
        {
            box->applyFontToAllText (uiFont (15.0f, false));
            box->setIndents (6, 3);
            box->addKeyListener (this);
            // Typing replaces the proposed name, as in the preset's name box.
            box->setSelectAllWhenFocused (true);
            nameBox = box;
        }
        else if (auto* folders = dynamic_cast<juce::ComboBox*> (child))
        {
            pathBox = folders;
        }
    list = dynamic_cast<juce::ListBox*> (fileBrowser->getDisplayComponent());
    jassert (nameBox != nullptr && list != nullptr && pathBox != nullptr);

    // The keyboard goes to the file box, and Tab stays inside the chooser.
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setInterceptsMouseClicks (true, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    askToReplace = [safe = juce::Component::SafePointer<WindowFileChooser> (this)] (const juce::File& file,
                                                                                    std::function<void (bool)> answer)
    {
        if (safe == nullptr)
            return;
        juce::AlertWindow::showAsync (replaceQuestion (file).withAssociatedComponent (safe.getComponent()),
                                      [reply = std::move (answer)] (int result) { reply (result == 1); });
    };
}

juce::MessageBoxOptions WindowFileChooser::replaceQuestion (const juce::File& file)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::QuestionIcon)
        .withTitle (grivo::tr ("Replace the file?"))
        .withMessage (grivo::trf ("\"%1\" is there already. Replace it?", file.getFileName(), {}))
        .withButton (grivo::tr ("Replace"))
        .withButton (grivo::tr ("Cancel"));
}

juce::String WindowFileChooser::placeName (const juce::String& listed)
{
    // The places of Linux, macOS and Windows, and the kind of a Windows
    // drive ("C:\ [Hard Drive]"); a drive's own label is the player's.
    for (const char* place : { "Home folder", "Desktop", "Documents", "Music", "Pictures" })
        if (listed == place)
            return grivo::tr (place);
    for (const char* kind : { "Hard Drive", "CD/DVD drive" })
        if (const auto bracketed = " [" + juce::String (kind) + "]"; listed.endsWith (bracketed))
            return listed.dropLastCharacters (bracketed.length()) + " [" + grivo::tr (kind) + "]";
    return listed;
}

std::vector<juce::Component*> WindowFileChooser::focusOrder() const
{
    // The folder box takes the keyboard in its text field.
    juce::Component* folderField = pathBox;
    if (pathBox != nullptr)
        for (auto* part : pathBox->getChildren())
            if (part->getWantsKeyboardFocus())
                folderField = part;
    return { nameBox, list, const_cast<juce::TextButton*> (&okButton), const_cast<juce::TextButton*> (&closeButton),
             folderField, upButton };
}

std::unique_ptr<juce::ComponentTraverser> WindowFileChooser::createKeyboardFocusTraverser()
{
    return std::make_unique<ChooserFocusOrder> (*this);
}

void WindowFileChooser::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr && isParentOf (focused))
        focused->addKeyListener (this);
}

void WindowFileChooser::takeKeyboardBack()
{
    // To the file box, its name selected for another.
    lastFocused = nullptr;
    focusTries = 0;
    startTimer (40);
    timerCallback();
}

void WindowFileChooser::parentHierarchyChanged()
{
    focusTries = 0;
    if (isShowing())
        startTimer (40);
}

void WindowFileChooser::timerCallback()
{
    // For its first two seconds: a menu that opened it gives the keyboard
    // back, once it has gone, to whatever had it before (the window's own
    // button that opened the menu), which may come after the chooser took
    // it. Not while a question over it is open.
    if (! isShowing() || ++focusTries > 50)
    {
        stopTimer();
        return;
    }
    if (hasKeyboardFocus (true))
    {
        // The keyboard comes back to where it was.
        lastFocused = getCurrentlyFocusedComponent();
        return;
    }
    if (isCurrentlyBlockedByAnotherModalComponent())
        return;
    if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
    keepKeyboard();
}

void WindowFileChooser::keepKeyboard()
{
    if (! isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;
    if (lastFocused == nullptr || ! lastFocused->isShowing() || ! isParentOf (lastFocused))
    {
        grabKeyboardFocus();
        return;
    }
    // The file box as the player left it, not its whole name selected again
    // over the letters typed so far.
    nameBox->setSelectAllWhenFocused (false);
    lastFocused->grabKeyboardFocus();
    nameBox->setSelectAllWhenFocused (true);
}

WindowFileChooser::~WindowFileChooser()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    std::function<void (juce::Component&)> forget = [this, &forget] (juce::Component& part)
    {
        part.removeKeyListener (this);
        for (auto* child : part.getChildren())
            forget (*child);
    };
    forget (*this);
    fileBrowser->removeListener (this);
    setLookAndFeel (nullptr);
}

void WindowFileChooser::paint (juce::Graphics& g)
{
    // The window behind, dimmed: the chooser is modal to it.
    g.fillAll (col::bg.withAlpha (0.6f));
    const auto box = boxBounds.toFloat();
    g.setColour (boxColour);
    g.fillRect (box);
    g.setColour (outlineColour);
    g.drawRect (box, 1.0f);

    g.setColour (col::ink);
    g.setFont (titleFont (asked.title));
    g.drawFittedText (asked.title, titleArea, juce::Justification::centredLeft, 1);
}

void WindowFileChooser::resized()
{
    auto box = boxBounds.reduced (14, 8);
    titleArea = box.removeFromTop (titleHeight - 8);
    auto buttons = box.removeFromBottom (buttonHeight + 10).withTrimmedTop (10);
    closeButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (10);
    okButton.setBounds (buttons.removeFromRight (buttonWidth));
    fileBrowser->setBounds (box.expanded (6, 0));
}

bool WindowFileChooser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // A key typed here: the keyboard belongs here until the player moves it.
    lastFocused = origin;
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    // From the file box the arrows go through the list; the list puts the
    // file it reaches in the box, selected, so that typing replaces it too.
    const bool moves = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
                    || key.isKeyCode (juce::KeyPress::pageUpKey) || key.isKeyCode (juce::KeyPress::pageDownKey);
    if (origin != nameBox || ! moves || key.getModifiers().isAnyModifierKeyDown())
        return false;
    list->keyPressed (key);
    nameBox->selectAll();
    return true;
}

bool WindowFileChooser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }
    return false;
}

void WindowFileChooser::confirm()
{
    auto file = fileBrowser->getSelectedFile (0);
    if (file == juce::File())
        return;
    if (file.isDirectory())
    {
        // A folder chosen while looking for a file is a folder to go into.
        fileBrowser->setRoot (file);
        return;
    }
    if (asked.saving)
    {
        if (file.getFileName().trim().isEmpty())
            return;
        const auto target = withExtension (file, asked.patterns);
        if (! target.exists() || ! askToReplace)
        {
            finish (target);
            return;
        }
        askToReplace (target, [safe = juce::Component::SafePointer<WindowFileChooser> (this), target] (bool replace)
                      {
                          if (safe == nullptr)
                              return;
                          if (replace)
                              safe->finish (target);
                          else
                              // For another name: the question had the keyboard.
                              safe->takeKeyboardBack();
                      });
        return;
    }
    if (file.existsAsFile())
        finish (file);
}

void WindowFileChooser::cancel()
{
    finish ({});
}

void WindowFileChooser::finish (const juce::File& file)
{
    auto callback = std::move (done);
    done = nullptr;
    if (callback)
        callback (file);
}
