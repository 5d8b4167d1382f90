#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class GrivoProcessor;

// What the strip's auto-gain button does and says. A click starts a
// measurement when auto gain is off, cancels one under way, and offers to
// learn again or turn it off when an offset is applied; the caption and tip
// follow the processor's auto gain (measuring, no signal, the offset, off).
class AutoGainActions
{
public:
    // `clock` is the window's millisecond counter, which the "NO SIGNAL"
    // caption is timed by.
    AutoGainActions (GrivoProcessor& processor, juce::TextButton& button, const std::function<juce::uint32()>& clock);

    void clicked();
    // The menu a click opens while an offset is applied, and its answer.
    juce::PopupMenu buildMenu();
    void menuResult (int result);
    // Sets the button's caption, tip and toggle state.
    void updateButton();

    // Whether sound reaches the processor: the standalone application says
    // so for its audio device (none open, or one stopped); empty, as in a
    // host, for always. A measurement with nothing to measure says so.
    std::function<bool()> audioRuns;

private:
    void startMeasurement();

    GrivoProcessor& processor;
    juce::TextButton& button;
    const std::function<juce::uint32()>& clock;
    juce::uint32 noSignalUntil = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoGainActions)
};
