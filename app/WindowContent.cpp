/*
 * Hosts the processor's editor under a notice bar and lets the editor's size decide how large the
 * content wants to be. A resize of the editor, or the bar coming or going, is reported through
 * onWantedSizeChanged, whose listener can read wantedSize; resized() then only places the bar and
 * the editor below it. RoomConstrainer replaces the editor's own constrainer, so a constrained
 * resize respects both the copied limits and the current room.
 */
#include "app/WindowContent.h"

namespace standalone
{
WindowContent::WindowContent (juce::AudioProcessor& processorToUse, std::function<void()> onSettings)
    : notice (std::move (onSettings)),
      processor (processorToUse),
      editor (processor.hasEditor() ? processor.createEditorIfNeeded() : new juce::GenericAudioProcessorEditor (processor))
{
    addChildComponent (notice);
    notice.onShownChanged = [this] (bool)
    {
        if (onWantedSizeChanged)
            onWantedSizeChanged();
        else
            setSize (wantedSize().x, wantedSize().y);
    };
    if (editor == nullptr)
        return;
    // The editor keeps its own limits and shape; the room on the screen is
    // the window's to say, at each step of a drag.
    const auto* own = editor->getConstrainer();
    constrainer.ownMaxWidth = own != nullptr ? own->getMaximumWidth() : 0x3fffffff;
    constrainer.ownMaxHeight = own != nullptr ? own->getMaximumHeight() : 0x3fffffff;
    if (own != nullptr)
    {
        constrainer.setSizeLimits (own->getMinimumWidth(), own->getMinimumHeight(), own->getMaximumWidth(), own->getMaximumHeight());
        constrainer.setFixedAspectRatio (own->getFixedAspectRatio());
    }
    // Looks editorRoom up at each call, so it may be set after construction; until then the empty
    // point means no bound.
    constrainer.room = [this] { return editorRoom ? editorRoom() : juce::Point<int>(); };
    editor->setConstrainer (&constrainer);
    editor->addComponentListener (this);
    addAndMakeVisible (editor.get());
    setSize (editor->getWidth(), editor->getHeight());
}

WindowContent::~WindowContent()
{
    // The listener goes and the processor is told while the editor still exists; only then is it
    // deleted.
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

float WindowContent::scale() const { return editor != nullptr ? windowScale (editor->getWidth()) : 1.0f; }

int WindowContent::noticeHeight() const
{
    return notice.isVisible() ? juce::roundToInt ((float) standalone::noticeHeight * scale()) : 0;
}

juce::Point<int> WindowContent::wantedSize() const
{
    if (editor == nullptr)
        return { getWidth(), getHeight() };
    return { editor->getWidth(), editor->getHeight() + noticeHeight() };
}

void WindowContent::setEditorSize (juce::Point<int> size)
{
    // The new size returns through componentMovedOrResized, which reports it.
    if (editor != nullptr)
        editor->setBoundsConstrained (editor->getBounds().withSize (size.x, size.y));
}

void WindowContent::resized()
{
    auto r = getLocalBounds();
    if (notice.isVisible())
    {
        notice.place (r.getWidth(), scale());
        r.removeFromTop (noticeHeight());
    }
    // A real move calls componentMovedOrResized, which comes back here once; the position then
    // matches and the loop ends.
    if (editor != nullptr)
        editor->setTopLeftPosition (r.getTopLeft());
}

void WindowContent::componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized)
{
    if (wasResized && onWantedSizeChanged)
        onWantedSizeChanged();
    // The corner's drag gives the editor back the place it had when the drag
    // began, where the bar may now be taller or shorter.
    else if (wasMoved)
        resized();
}

void WindowContent::RoomConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                  const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                                  bool stretchingBottom, bool stretchingRight)
{
    // Starts from the stored maxima, since setSizeLimits below overwrites the inherited ones: a
    // small room would otherwise keep the editor small after the room grew.
    auto maxWidth = ownMaxWidth, maxHeight = ownMaxHeight;
    if (room)
        if (const auto r = room(); r.x > 0 && r.y > 0)
        {
            // Never below the editor's own least size, whatever the screen.
            maxWidth = juce::jmin (maxWidth, juce::jmax (getMinimumWidth(), r.x));
            // With a least height of 400 and an own maximum of 1200, a room of 900 gives 900, and
            // a room of 300 gives 400.
            maxHeight = juce::jmin (maxHeight, juce::jmax (getMinimumHeight(), r.y));
        }
    setSizeLimits (getMinimumWidth(), getMinimumHeight(), maxWidth, maxHeight);
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                   stretchingRight);
}
} // namespace standalone
