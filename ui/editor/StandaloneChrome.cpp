/*
 * Drives the feedback warning from a shared boolean value: follow ties the bar's own value to the
 * source, valueChanged turns its changes into visibility and a callback, and place sizes the bar
 * in design units under a scaling transform. The menu only carries item numbers; acting on the
 * chosen one is the caller's part.
 */
#include "ui/editor/StandaloneChrome.h"

#include "text/Localisation.h"
#include "text/UiFont.h"

namespace standalone
{
// An editor 550 wide gives 0.5; the floor of 0.1 keeps the result positive even for a width of 0,
// so it can be divided by, as place does with its scale.
float windowScale (int editorWidth)
{
    // The editor's design width (GrivoEditor::designWidth).
    return juce::jmax (0.1f, (float) editorWidth / 1100.0f);
}

FeedbackNotice::FeedbackNotice (std::function<void()> onSettings)
{
    setOpaque (true);
    message.setText (grivo::tr ("Audio input is muted to avoid feedback loop"), juce::dontSendNotification);
    message.setFont (uiFont (14.0f, false));
    message.setColour (juce::Label::textColourId, col::ink);
    message.setMinimumHorizontalScale (0.8f);
    settingsButton.setButtonText (grivo::tr ("Settings..."));
    settingsButton.onClick = std::move (onSettings);
    addAndMakeVisible (message);
    addAndMakeVisible (settingsButton);
}

FeedbackNotice::~FeedbackNotice() { muted.removeListener (this); }

void FeedbackNotice::follow (juce::Value& source)
{
    muted.removeListener (this);
    muted.referTo (source);
    muted.addListener (this);
    // Adding a listener reports nothing, so the source's present state is taken over by hand.
    valueChanged (muted);
}

void FeedbackNotice::valueChanged (juce::Value&)
{
    const bool shown = (bool) muted.getValue();
    // Lets onShownChanged hear real changes only; a report of the state already shown ends here.
    if (shown == isVisible())
        return;
    setVisible (shown);
    if (onShownChanged)
        onShownChanged (shown);
}

void FeedbackNotice::paint (juce::Graphics& g)
{
    g.fillAll (col::panel);
    g.setColour (col::line);
    g.fillRect (getLocalBounds().removeFromBottom (1));
    // A lamp as the window's own warnings have it.
    g.setColour (col::lamp);
    g.fillEllipse (12.0f, (float) getHeight() / 2.0f - 4.0f, 8.0f, 8.0f);
}

void FeedbackNotice::resized()
{
    auto r = getLocalBounds().reduced (4);
    r.removeFromLeft (22);
    settingsButton.setBounds (r.removeFromRight (juce::jmax (90, settingsButton.getBestWidthForHeight (r.getHeight()))));
    r.removeFromRight (8);
    message.setBounds (r);
}

void FeedbackNotice::place (int width, float scale)
{
    setTransform (juce::AffineTransform::scale (scale));
    // Bounds count before the transform: 1650 pixels at scale 1.5 make 1100 units, drawn 45 pixels
    // high.
    setBounds (0, 0, juce::roundToInt ((float) width / scale), noticeHeight);
}

juce::PopupMenu optionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, grivo::tr ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (2, grivo::tr ("Save current state..."));
    menu.addItem (3, grivo::tr ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, grivo::tr ("Reset to default state"));
    return menu;
}
} // namespace standalone
