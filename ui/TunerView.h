#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GrivoProcessor;

// Placeholder TUNER page until its own view lands.
class TunerView : public juce::Component
{
public:
    explicit TunerView (GrivoProcessor& processor);
    ~TunerView() override;

    // One analysis of the processor's tuner ring; the editor timer calls it
    // every second tick while the page shows.
    void analyse();

private:
    GrivoProcessor& processor;
};
