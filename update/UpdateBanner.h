#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Floats over the page when a newer release is known (placeholder).
class UpdateBanner : public juce::Component
{
public:
    UpdateBanner();
    ~UpdateBanner() override;

    std::function<void()> onSkip;
    juce::String version;
};
