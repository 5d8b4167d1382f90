#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

// The standalone application's "Audio/MIDI Settings": the framework's device
// selector (interface, rates, buffer, channels, MIDI inputs) and the switch
// that mutes the input against a feedback loop, in the window's palette, its
// face and, where the text table has the words, its language. The framework's
// own dialog is a fixed 500-pixel slate-blue box in English whatever the
// window's scale or language.
//
// Laid out in design units; the dialog that holds it is drawn at the
// window's scale, so it keeps its size beside the window at every scale.
class AudioSettingsView : public juce::Component,
                          private juce::ChangeListener,
                          private juce::AsyncUpdater
{
public:
    static constexpr int width = 500;

    // `muteInput` (may be null: no switch) is the value the player's audio
    // runs by; the view only refers to it. The device manager must outlive
    // the view.
    AudioSettingsView (juce::AudioDeviceManager& devices, int maxInputs, int maxOutputs, juce::Value* muteInput);
    ~AudioSettingsView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    // Opens the view as the asynchronous modal dialog that owns it, centred
    // over `window` and drawn at `scale` (the window's). The dialog deletes
    // itself when closed; hold it in a SafePointer.
    static juce::DialogWindow* launch (juce::AudioDeviceManager& devices, int maxInputs, int maxOutputs,
                                       juce::Value* muteInput, juce::Component& window, float scale);

    // The dialog itself, on the desktop or (for a picture of it) not.
    static std::unique_ptr<juce::DialogWindow> createDialog (juce::AudioDeviceManager& devices, int maxInputs, int maxOutputs,
                                                             juce::Value* muteInput, float scale, bool onDesktop);

    // The look of the dialog and its content, shared while any of them is
    // open: the window's, with its lists in the window's palette.
    static std::shared_ptr<juce::LookAndFeel> sharedLook();

private:
    // Held for as long as the view lives, before the selector is made: the
    // framework looks its words up as it builds (and rebuilds) its controls.
    struct Words;
    std::unique_ptr<Words> words;
    std::shared_ptr<juce::LookAndFeel> look;

public:
    juce::AudioDeviceSelectorComponent selector;
    juce::Label muteLabel;
    juce::ToggleButton muteButton;

    // The buffer sizes in the window's words: the framework writes them in
    // English whatever the language ("256 samples (5.3 ms)"), each time it
    // builds its controls again.
    void translateBufferSizes();

private:
    void fitToSelector();
    void changeListenerCallback (juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { translateBufferSizes(); }

    juce::AudioDeviceManager& devices;

    bool hasMute = false;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsView)
};
