#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the standalone application adds around the window: the bar that says
// the audio input is muted against a feedback loop (with the way to the audio
// settings), and the Options button's menu. Laid out in design units and
// drawn in the window's look at its scale, like the window itself.
namespace standalone
{
// Design units, scaled with the window.
constexpr int noticeHeight = 30;
constexpr int titleBarHeight = 26;
const juce::Rectangle<int> optionsBounds { 8, 4, 84, 18 };

// The window's scale for an editor of this width.
float windowScale (int editorWidth);

class FeedbackNotice : public juce::Component,
                       private juce::Value::Listener
{
public:
    explicit FeedbackNotice (std::function<void()> onSettings);
    ~FeedbackNotice() override;

    // Shows the bar while `muted` holds true and follows it for as long as
    // the bar lives, whoever changes it (the audio settings' switch, a reset);
    // onShownChanged hears each change, for the window to make room for the
    // bar or take the room back.
    void follow (juce::Value& muted);
    std::function<void (bool shown)> onShownChanged;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Lays the bar out across `width` pixels at the window's scale.
    void place (int width, float scale);

    juce::Label message;
    juce::TextButton settingsButton;

private:
    void valueChanged (juce::Value&) override;

    juce::Value muted;
};

// The Options menu, the framework's items in the window's words: 1 audio and
// MIDI settings, 2 save the state, 3 load a state, 4 reset to defaults.
juce::PopupMenu optionsMenu();
} // namespace standalone
