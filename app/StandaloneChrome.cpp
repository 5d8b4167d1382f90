/*
 * Puts the standalone window's notice bar, Options menu and reset question on screen, and works
 * out why no audio device is open. Device news reaches the bar two ways, as change messages from
 * the device manager and as audio callbacks that a watch turns into an asynchronous update; both
 * end in checkDevices(). That sets the strings for a stopped or missing device, and update() turns
 * them and the mute value into words and visibility, telling the window when the bar comes or
 * goes.
 */
#include "app/StandaloneChrome.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/editor/GrivoEditor.h"
#include "app/StateFiles.h"
#include "ui/look/AmpLookAndFeel.h"

#include <cstring>

namespace standalone
{
// The floor of 0.1 keeps the scale above zero, since place() divides by it. A width of 1650 gives
// 1.5, a width of 0 gives 0.1.
float windowScale (int editorWidth)
{
    // The editor's design width (GrivoEditor::designWidth).
    return juce::jmax (0.1f, (float) editorWidth / 1100.0f);
}

void ChromeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& look = getLookAndFeel();
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    look.drawButtonBackground (g, *this, background, highlighted, down);
    g.setFont (uiFont (chromeTextHeight, false));
    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (4, 0), juce::Justification::centred, 1, 0.8f);
}

// With `openAgain` this is no mere query: it may change the current type and open a device, and an
// empty result then means that it worked. The bar passes false, so its own checks never open
// anything.
juce::String deviceProblem (juce::AudioDeviceManager& devices, bool openAgain)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return {};
    auto* type = devices.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return grivo::tr ("no audio system was found");
    if (openAgain && devices.getCurrentAudioDeviceType().isEmpty())
    {
        // The framework tried its first type and chose none: that type is
        // the one chosen (so its settings show it), tried once more.
        devices.setCurrentAudioDeviceType (type->getTypeName(), false);
        if (devices.getCurrentAudioDevice() != nullptr)
            return {};
        // Asked for again, as the call above may have changed which type is current.
        type = devices.getCurrentDeviceTypeObject();
    }
    const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);
    if (openAgain)
    {
        // The framework forgets the names of a device that failed: its
        // type's default devices, which it tries last.
        auto setup = devices.getAudioDeviceSetup();
        // The empty check comes first because jlimit needs an upper bound of at least 0. The limit
        // then brings a default index outside the list back into it: with three names, -1 gives
        // the first and 5 the last.
        if (setup.outputDeviceName.isEmpty() && ! outputs.isEmpty())
            setup.outputDeviceName = outputs[juce::jlimit (0, outputs.size() - 1, type->getDefaultDeviceIndex (false))];
        if (setup.inputDeviceName.isEmpty() && ! inputs.isEmpty())
            setup.inputDeviceName = inputs[juce::jlimit (0, inputs.size() - 1, type->getDefaultDeviceIndex (true))];
        if (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        {
            // False means that this setup is not recorded as the user's own choice of device. An
            // open device counts as success before the error text is looked at; with neither, the
            // general reasons below answer.
            const auto error = devices.setAudioDeviceSetup (setup, false);
            if (devices.getCurrentAudioDevice() != nullptr)
                return {};
            if (error.isNotEmpty())
                return error;
        }
    }
    if (outputs.isEmpty() && inputs.isEmpty())
        return grivo::trf ("no %1 device was found", type->getTypeName(), {});
    return grivo::tr ("no device is chosen");
}

FeedbackNotice::FeedbackNotice (std::function<void()> onSettings)
{
    setOpaque (true);
    message.setFont (uiFont (chromeTextHeight, false));
    message.setColour (juce::Label::textColourId, col::ink);
    message.setMinimumHorizontalScale (0.8f);
    settingsButton.onClick = std::move (onSettings);
    refreshTexts();
    addAndMakeVisible (message);
    addAndMakeVisible (settingsButton);
}

FeedbackNotice::~FeedbackNotice()
{
    // The watch must leave the device manager while it still exists, as the device's thread calls
    // into it. An update that its removal triggers is cancelled by the watch's own destructor.
    muted.removeListener (this);
    if (devices != nullptr)
    {
        devices->removeChangeListener (this);
        devices->removeAudioCallback (watch.get());
    }
}

void FeedbackNotice::refreshTexts()
{
    settingsButton.setButtonText (grivo::tr ("Settings..."));
    juce::String text;
    // The order ranks the reasons: a stopped device, then no device, then the mute. The mute's
    // words are also set when nothing is wrong, but update() hides the bar then.
    if (stoppedType.isNotEmpty())
    {
        const auto error = watch != nullptr ? watch->lastError() : juce::String();
        text = error.isNotEmpty() ? grivo::trf ("The %1 audio device stopped: %2", stoppedType, error)
                                  : grivo::trf ("The %1 audio device stopped", stoppedType, {});
    }
    else if (noDevice.isNotEmpty())
        text = grivo::trf ("No audio device is open: %1", noDevice, {});
    else
        text = grivo::tr ("Audio input is muted to avoid feedback loop");
    message.setText (text, juce::dontSendNotification);
}

void FeedbackNotice::follow (juce::Value& source)
{
    // referTo() notifies the value's listeners itself, so the bar steps out first and calls
    // update() once when the new source is in place.
    muted.removeListener (this);
    muted.referTo (source);
    muted.addListener (this);
    update();
}

void FeedbackNotice::followDevices (juce::AudioDeviceManager& source, const juce::String& problem)
{
    // A second call lets go of the earlier manager first: the old watch has to be unregistered
    // before make_unique below destroys it.
    if (devices != nullptr)
    {
        devices->removeChangeListener (this);
        devices->removeAudioCallback (watch.get());
    }
    devices = &source;
    devices->addChangeListener (this);
    watch = std::make_unique<DeviceWatch> (*this);
    devices->addAudioCallback (watch.get());
    noDevice = devices->getCurrentAudioDevice() != nullptr ? juce::String() : problem;
    // Stored before checkDevices() runs, which would otherwise take the type for a new one and
    // replace `problem` with a reason of its own.
    noDeviceType = devices->getCurrentAudioDeviceType();
    checkDevices();
}

void FeedbackNotice::valueChanged (juce::Value&) { update(); }

void FeedbackNotice::changeListenerCallback (juce::ChangeBroadcaster*) { checkDevices(); }

void FeedbackNotice::checkDevices()
{
    if (devices == nullptr)
        return;
    const auto type = devices->getCurrentAudioDeviceType();
    if (auto* device = devices->getCurrentAudioDevice())
    {
        // Open and playing: nothing to say. Still there but stopped (a
        // server gone, a card unplugged) or failed: which one, and why if
        // the framework said.
        const bool plays = device->isOpen() && device->isPlaying() && watch->lastError().isEmpty();
        stoppedType = plays ? juce::String() : device->getTypeName();
        noDevice = {};
    }
    else
    {
        stoppedType = {};
        // A reason heard before for this type stays until a device opens:
        // the framework tells it only to the call that failed. Another type
        // chosen since has its own.
        if (noDevice.isEmpty() || type != noDeviceType)
            noDevice = deviceProblem (*devices, false);
    }
    // Set after the comparison above, so that the next check compares with the type seen now. A
    // reason heard for one type thus survives repeated checks and is worked out afresh once the
    // type changes.
    noDeviceType = type;
    update();
}

void FeedbackNotice::DeviceWatch::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                                    int outputCount, int samples,
                                                                    const juce::AudioIODeviceCallbackContext&)
{
    // The framework adds every callback's output to the device's.
    for (int i = 0; i < outputCount; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], samples);
}

void FeedbackNotice::DeviceWatch::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // A device that starts again has not failed (yet).
    heardAt.store (sequence.load());
    triggerAsyncUpdate();
}

void FeedbackNotice::DeviceWatch::audioDeviceError (const juce::String& errorMessage)
{
    // The message's own bytes, cut at a character's start; the sequence is
    // odd while they are written, for the reader to see a torn copy.
    const char* text = errorMessage.toRawUTF8();
    size_t length = 0;
    while (length < errorBytes && text[length] != 0)
        ++length;
    // Only a cut message needs this. If a two-byte character sits at bytes 199 and 200, length
    // stops at 200 on its second byte and steps back to 199, leaving the whole character out.
    while (length > 0 && text[length] != 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
        --length;
    // Each error adds two in all, so an even value means that no write is under way. From 0 the
    // first error goes through 1 to 2, which differs from heardAt until the device starts again.
    sequence.fetch_add (1);
    std::memcpy (error, text, length);
    error[length] = 0;
    sequence.fetch_add (1);
    triggerAsyncUpdate();
}

juce::String FeedbackNotice::DeviceWatch::lastError() const
{
    // An equal heardAt means no error since the start, an odd value a write under way. The
    // sequence is read again after the copy, and a change discards it; the writer triggers another
    // check when it has finished.
    const auto before = sequence.load();
    if (before == heardAt.load() || (before & 1u) != 0)
        return {};
    char copy[errorBytes + 1];
    std::memcpy (copy, error, sizeof (copy));
    copy[errorBytes] = 0;
    if (sequence.load() != before)
        return {};
    return juce::String::fromUTF8 (copy).trim();
}

void FeedbackNotice::update()
{
    // The words are renewed even if the bar stays up, since one reason can replace another.
    // onShownChanged runs only when the visibility really changes, and after it has.
    refreshTexts();
    const bool shown = noDevice.isNotEmpty() || stoppedType.isNotEmpty() || (bool) muted.getValue();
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
    // With the margin of 4 the words start at x = 26, clear of the lamp, which ends at 20.
    r.removeFromLeft (22);
    const auto wanted = juce::roundToInt (uiFont (chromeTextHeight, false).getStringWidthFloat (settingsButton.getButtonText())) + 24;
    // Wide enough for the translated word: a text of 70 units gets 94, one of 50 gets the minimum
    // of 90.
    settingsButton.setBounds (r.removeFromRight (juce::jmax (90, wanted)));
    r.removeFromRight (8);
    message.setBounds (r);
}

void FeedbackNotice::place (int width, float scale)
{
    // The bounds are in design units and the transform enlarges them, so the width is divided by
    // the scale first. At 1650 pixels and scale 1.5 the bar is 1100 units wide and covers 45
    // pixels in height.
    setTransform (juce::AffineTransform::scale (scale));
    setBounds (0, 0, juce::roundToInt ((float) width / scale), noticeHeight);
}

juce::PopupMenu optionsMenu (OptionsTarget& target, juce::Component& window)
{
    juce::PopupMenu menu;
    const juce::Component::SafePointer<juce::Component> safe (&window);
    auto* const chosen = &target;
    auto add = [&] (int id, const char* text, std::function<void (OptionsTarget&)> action)
    {
        juce::PopupMenu::Item item (grivo::tr (text));
        item.itemID = id;
        // The action runs after this function has returned, so it holds copies of the pointers.
        // `safe` is tested before `chosen` is touched, as the target goes with the window.
        item.action = [safe, chosen, run = std::move (action)]
        {
            if (safe != nullptr)
                run (*chosen);
        };
        menu.addItem (std::move (item));
    };
    add (1, "Audio/MIDI Settings...", [] (OptionsTarget& t) { t.showAudioSettings(); });
    menu.addSeparator();
    add (2, "Save current state...", [] (OptionsTarget& t) { t.stateFiles().askToSave (t.processor(), t.dialogOwner()); });
    add (3, "Load a saved state...", [] (OptionsTarget& t) { t.stateFiles().askToLoad (t.processor(), t.dialogOwner()); });
    menu.addSeparator();
    add (4, "Reset to default state", [safe] (OptionsTarget& t)
         {
             // The answer comes later still, so the window is checked a second time: it may have
             // closed while the question was open.
             askToReset (t.dialogOwner(), [safe, &t]
                         {
                             if (safe != nullptr)
                                 t.resetToDefaultState();
                         });
         });
    return menu;
}

void askToReset (juce::Component& owner, std::function<void()> reset)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (grivo::tr ("Reset to default state"))
                             .withMessage (grivo::tr ("Every setting goes back to its default, the pedalboard too, and "
                                                      "the loaded impulse response and capture are removed. This "
                                                      "cannot be undone."))
                             .withButton (grivo::tr ("Reset"))
                             .withButton (grivo::tr ("Cancel"))
                             .withAssociatedComponent (&owner);
    auto answered = [resetState = std::move (reset)] (int result)
    {
        // Result 1 is the first button, Reset. Any other result leaves the state alone, and so
        // does an empty `reset`.
        if (result == 1 && resetState)
            resetState();
    };
    // Over the editor, the way of its own alerts.
    if (auto* editor = dynamic_cast<GrivoEditor*> (&owner))
        editor->showAlert (options, std::move (answered));
    else
        juce::AlertWindow::showAsync (options, std::move (answered));
}
} // namespace standalone
