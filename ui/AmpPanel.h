#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class GrivoProcessor;

// The AMP page (placeholder: an empty face until the panel lands).
class AmpPanel : public juce::Component
{
public:
    AmpPanel (GrivoProcessor& processor, int ampIndex);
    ~AmpPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onLoadModel;
    std::unique_ptr<juce::TextButton> loadModelButton;
    juce::String modelName;
    bool modelPaused = false;

private:
    GrivoProcessor& processor;
    int ampIndex;
};
