#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GrivoProcessor;

// Placeholder page until its own view lands.
class StompView : public juce::Component
{
public:
    explicit StompView (GrivoProcessor& processor);
    ~StompView() override;

private:
    GrivoProcessor& processor;
};
