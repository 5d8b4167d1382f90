#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MidiControl;

// The "MIDI footswitch" dialog's content: one row per footswitch action with
// its CC number, Learn and Clear; the switch for toggle-type footswitches; a
// help text; the open MIDI inputs and the last message. Learning is the
// controller's state, so closing the dialog does not end it, and the view
// polls the controller every 100 ms to show what changed.
//
// The view holds the controller by reference: whoever opens it must close it
// before the controller goes (the editor closes it in its destructor, and the
// editor always goes before the processor that owns the controller).
class MidiSettingsView : public juce::Component,
                         public juce::Timer
{
public:
    struct Row
    {
        juce::Label nameLabel, ccLabel;
        juce::TextButton learnButton, clearButton;
    };

    static constexpr int width = 520;
    static constexpr int height = 482;

    explicit MidiSettingsView (MidiControl& control);
    ~MidiSettingsView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void refresh();

    // Launches the view as the asynchronous modal dialog that owns it,
    // centred around (and scaled like) the given component. The returned
    // window deletes itself when dismissed; hold it in a SafePointer.
    static juce::DialogWindow* launch (MidiControl& control, juce::Component& centreAround);

    MidiControl& control;
    std::vector<std::unique_ptr<Row>> rows;
    juce::ToggleButton toggleButton;
    juce::Label helpLabel, inputsLabel, lastLabel;

private:
    void learnClicked (int action);
    void clearClicked (int action);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsView)
};
