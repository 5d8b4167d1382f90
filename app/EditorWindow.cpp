#include "app/EditorWindow.h"

#include "ui/editor/GrivoEditor.h"

namespace standalone
{
namespace
{
// The editor's design width, by which the chrome's heights grow with it.
constexpr double designWidth = 1100.0;
} // namespace

EditorWindow::EditorWindow (const juce::String& title, juce::Colour background, bool onDesktop)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            onDesktop)
{
    decoratorConstrainer.window = this;
    setConstrainer (&decoratorConstrainer);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { optionsClicked(); };
    Component::addAndMakeVisible (optionsButton);
}

EditorWindow::~EditorWindow() { setWindowContent (nullptr); }

void EditorWindow::setWindowContent (std::unique_ptr<WindowContent> newContent)
{
    content = nullptr;
    fittedSize = {};
    clearContentComponent();
    if (newContent == nullptr)
        return;
    content = newContent.get();
    content->onWantedSizeChanged = [this] { fitToContent(); };
    content->editorRoom = [this] { return editorRoom (getPosition()); };
    {
        // The window's size for the content before is not given to the new
        // editor.
        const juce::ScopedValueSetter<bool> scope (fitting, true);
        setContentOwned (newContent.release(), false);
        // The title bar and the Options button in the window's look and face
        // (in Japanese its glyphs): the editor's look-and-feel, which the
        // editor takes back from the window when it goes.
        if (auto* editor = content->getEditor())
            setLookAndFeel (&editor->getLookAndFeel());
    }
    fitToContent();
}

juce::BorderSize<int> EditorWindow::contentBorder() const
{
    return const_cast<EditorWindow*> (this)->getContentComponentBorder();
}

juce::Point<int> EditorWindow::editorFor (int width, int height) const
{
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    if (editor == nullptr)
        return {};
    const auto edges = const_cast<EditorWindow*> (this)->getBorderThickness();
    auto aspect = editor->getConstrainer() != nullptr ? editor->getConstrainer()->getFixedAspectRatio() : 0.0;
    if (aspect <= 0.0)
        aspect = (double) editor->getWidth() / (double) juce::jmax (1, editor->getHeight());
    // The title bar and the bar grow with the editor's width; two pixels
    // for their roundings.
    const auto chrome = (double) (standalone::titleBarHeight + (content->notice.isVisible() ? standalone::noticeHeight : 0))
                        / designWidth;
    const auto editorWidth = juce::jmin ((double) (width - edges.getLeftAndRight()),
                                         (double) (height - edges.getTopAndBottom() - 2) / (chrome + 1.0 / aspect));
    if (editorWidth < 1.0)
        return { 1, 1 };
    return { (int) editorWidth, (int) (editorWidth / aspect) };
}

juce::Point<int> EditorWindow::editorRoom (juce::Point<int> topLeft) const
{
    const auto area = [this]
    {
        if (screenArea)
            return screenArea();
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            return display->userArea;
        return juce::Rectangle<int>();
    }();
    if (area.isEmpty())
        return {};
    // A window manager's frame stands beyond the window's own edges.
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    return editorFor (area.getRight() - topLeft.x - frame.getRight(), area.getBottom() - topLeft.y - frame.getBottom());
}

void EditorWindow::fitToContent()
{
    if (content == nullptr)
        return;
    if (fitting)
    {
        fitAgain = true;
        return;
    }
    const juce::ScopedValueSetter<bool> scope (fitting, true);
    const auto sizeBefore = getBounds().getBottomRight() - getPosition();
    const auto at = getPosition();
    // The title bar first: the content's border depends on it. A content
    // that changes what it wants while the window follows (the bar's height
    // follows the editor's width) is followed again.
    for (int pass = 0; pass < 4; ++pass)
    {
        fitAgain = false;
        const auto height = juce::roundToInt ((float) standalone::titleBarHeight * chromeScale());
        if (height != getTitleBarHeight())
            setTitleBarHeight (height);
        const auto wanted = content->wantedSize();
        if (wanted.x > 0 && wanted.y > 0)
            setContentComponentSize (wanted.x, wanted.y);
        if (! fitAgain)
            break;
    }
    content->resized();
    placeOptions();
    fittedSize = { getWidth(), getHeight() };
    if (isOnDesktop() && fittedSize != sizeBefore && getPosition() == at)
    {
        keepAt = at;
        keeping = true;
    }
}

void EditorWindow::moved()
{
    juce::DocumentWindow::moved();
    if (! keeping)
        return;
    keeping = false;
    // A window manager's shift is its frame's size, never a drag's length.
    const auto shift = getPosition() - keepAt;
    constexpr int frameLimit = 64;
    if (shift != juce::Point<int>() && std::abs (shift.x) <= frameLimit && std::abs (shift.y) <= frameLimit)
        setTopLeftPosition (keepAt - shift);
}

void EditorWindow::mouseDown (const juce::MouseEvent& e)
{
    // The player moves the window: no shift of a window manager's to take back.
    keeping = false;
    juce::DocumentWindow::mouseDown (e);
}

void EditorWindow::focusGained (FocusChangeType)
{
    if (auto* editor = dynamic_cast<GrivoEditor*> (content != nullptr ? content->getEditor() : nullptr))
        if (auto* chooser = editor->openChooser())
            chooser->keepKeyboard();
}

void EditorWindow::resized()
{
    juce::DocumentWindow::resized();
    placeOptions();
    // A size from outside (a window manager's frame, the host's call): the
    // editor takes what it can of it, and the window follows the editor. A
    // new look or title bar lays the window out again at the size it has;
    // new edges (resizable or not) leave the content its size.
    if (fitting || content == nullptr || fittedSize == juce::Point<int>())
        return;
    if (getWidth() != fittedSize.x || getHeight() != fittedSize.y)
        if (const auto size = editorFor (getWidth(), getHeight()); size.x > 0)
            content->setEditorSize (size);
    if (content->getWidth() != content->wantedSize().x || content->getHeight() != content->wantedSize().y)
        fitToContent();
}

void EditorWindow::placeOptions()
{
    optionsButton.setTransform (juce::AffineTransform::scale (chromeScale()));
    optionsButton.setBounds (optionsBounds);
}

void EditorWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                      const juce::Rectangle<int>& limits, bool stretchingTop,
                                                      bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    auto* windowContent = window != nullptr ? window->content : nullptr;
    auto* editor = windowContent != nullptr ? windowContent->getEditor() : nullptr;
    auto* decorated = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (decorated == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                 stretchingRight);
        return;
    }
    juce::BorderSize<int> frame;
    if (auto* peer = window->getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    const auto border = frame.addedTo (window->contentBorder()).addedTo (juce::BorderSize<int> { windowContent->noticeHeight(), 0, 0, 0 });
    const auto requested = bounds;
    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft, stretchingBottom,
                            stretchingRight);
    border.addTo (bounds);
    bounds = bounds.withPosition (requested.getPosition());
    if (stretchingTop && ! stretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());
    if (! stretchingTop && stretchingBottom)
        bounds = bounds.withY (previous.getY());
    if (stretchingLeft && ! stretchingRight)
        bounds = bounds.withRightX (previous.getRight());
    if (! stretchingLeft && stretchingRight)
        bounds = bounds.withX (previous.getX());
}
} // namespace standalone
