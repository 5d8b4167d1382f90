#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GrivoProcessor;

// Placeholder page until its own view lands.
class CabView : public juce::Component
{
public:
    explicit CabView (GrivoProcessor& processor);
    ~CabView() override;

    // Called by the editor timer while the page shows.
    void update();
private:
    GrivoProcessor& processor;
};
