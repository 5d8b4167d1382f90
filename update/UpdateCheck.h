#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace grivo
{
// Once-a-day check of the latest release (placeholder: never checks).
class UpdateCheck : public juce::Thread
{
public:
    explicit UpdateCheck (juce::File file);
    ~UpdateCheck() override;

    void start (const juce::String& version, std::function<void (juce::String)> callback);
    bool isEnabled();
    void setEnabled (bool enabled);

    void run() override;

private:
    juce::File file;
    juce::String currentVersion;
    std::function<void (juce::String)> onNewerVersion;
};
} // namespace grivo
