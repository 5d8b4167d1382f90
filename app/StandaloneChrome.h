#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/TitleBar.h"

#include <atomic>
#include <functional>
#include <memory>

// What the standalone application adds around the window: the bar that says
// no audio device is open, or that the audio input is muted against a
// feedback loop (with the way to the audio settings), and the Options
// button with its menu. Laid out in design units and drawn in the window's
// look at its scale, like the window itself.
namespace standalone
{
class StateFiles;

// Design units, scaled with the window.
constexpr int noticeHeight = 30;
const juce::Rectangle<int> optionsBounds { 6, 2, 100, 22 };
// The bar's words and the Options button's: the chrome's one text size.
constexpr float chromeTextHeight = 14.0f;

// The window's scale for an editor of this width.
float windowScale (int editorWidth);

// A button of the chrome: its word in the chrome's text size (the
// framework sizes a button's text by its height, which left the Options
// button's the smallest text of the window).
class ChromeButton : public juce::TextButton
{
public:
    // A click leaves the keyboard where it was (with the editor, or a
    // chooser the button's menu opens).
    ChromeButton() { setWantsKeyboardFocus (false); }
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// Why no audio device is open, in the window's words where it has them
// (the framework's own reasons stay as the framework gives them); empty
// when one is open. With `openAgain`, the type's default device is opened
// once more to hear the framework's reason, which the application's
// start-up does not keep (and which a device that has come since opens).
juce::String deviceProblem (juce::AudioDeviceManager& devices, bool openAgain);

class FeedbackNotice : public juce::Component,
                       private juce::Value::Listener,
                       private juce::ChangeListener
{
public:
    explicit FeedbackNotice (std::function<void()> onSettings);
    ~FeedbackNotice() override;

    // Shows the bar while `muted` holds true and follows it for as long as
    // the bar lives, whoever changes it (the audio settings' switch, a reset);
    // onShownChanged hears each change, for the window to make room for the
    // bar or take the room back.
    void follow (juce::Value& muted);
    // Shows the bar, before the input's mute, while the devices have no
    // device open, saying why (`problem`, the reason heard at start-up for
    // the type chosen then, or empty), and when the device that was open
    // stops (a server gone, a card unplugged), with the device's type and
    // the framework's reason where it gives one; it goes when a device opens
    // and plays. The devices must outlive the bar.
    void followDevices (juce::AudioDeviceManager& devices, const juce::String& problem);
    std::function<void (bool shown)> onShownChanged;

    // The words again, in the language of the window now open.
    void refreshTexts();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Lays the bar out across `width` pixels at the window's scale.
    void place (int width, float scale);

    juce::Label message;
    ChromeButton settingsButton;

private:
    void valueChanged (juce::Value&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void checkDevices();
    void update();

    // Hears the device stop or fail on the device's own thread: the
    // framework says a device stopped through its callbacks, and an error
    // only there. Keeps the error's first bytes without allocating and
    // wakes the bar on the message thread.
    class DeviceWatch : public juce::AudioIODeviceCallback,
                        private juce::AsyncUpdater
    {
    public:
        explicit DeviceWatch (FeedbackNotice& bar) : owner (bar) {}
        ~DeviceWatch() override { cancelPendingUpdate(); }
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount, int samples,
                                               const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override { triggerAsyncUpdate(); }
        void audioDeviceError (const juce::String& errorMessage) override;
        // The last error heard since the device started ("" if none).
        juce::String lastError() const;

    private:
        void handleAsyncUpdate() override { owner.checkDevices(); }

        FeedbackNotice& owner;
        static constexpr size_t errorBytes = 200;
        char error[errorBytes + 1] {};
        std::atomic<unsigned> sequence { 0 }, heardAt { 0 }; // an error since the start when they differ
    };

    juce::Value muted;
    juce::AudioDeviceManager* devices = nullptr;
    std::unique_ptr<DeviceWatch> watch;
    juce::String noDevice;     // empty while a device is open
    juce::String noDeviceType; // the type noDevice was heard for
    juce::String stoppedType;  // the type of the device that stopped, or empty
};

// What the Options menu acts on: the standalone window.
class OptionsTarget
{
public:
    virtual ~OptionsTarget() = default;
    virtual juce::AudioProcessor& processor() = 0;
    virtual StateFiles& stateFiles() = 0;
    // The component the choosers and questions open over (the editor).
    virtual juce::Component& dialogOwner() = 0;
    virtual void showAudioSettings() = 0;
    // Throws away the running state (asked first by the menu).
    virtual void resetToDefaultState() = 0;
};

// The Options menu in the window's words, each item with its action:
// 1 audio and MIDI settings, 2 save the state, 3 load a state, 4 reset to
// defaults, which asks first. `window` is the target's component: an item
// chosen after it has gone does nothing.
juce::PopupMenu optionsMenu (OptionsTarget& target, juce::Component& window);

// The question before a reset throws the board, the loaded response and
// capture away, over `owner`; `reset` runs only on the player's yes.
void askToReset (juce::Component& owner, std::function<void()> reset);
} // namespace standalone
