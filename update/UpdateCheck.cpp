#include "update/UpdateCheck.h"

namespace grivo
{
UpdateCheck::UpdateCheck (juce::File f) : juce::Thread ("GRIVO update check"), file (std::move (f)) {}

UpdateCheck::~UpdateCheck() { stopThread (6000); }

void UpdateCheck::start (const juce::String& version, std::function<void (juce::String)> callback)
{
    currentVersion = version;
    onNewerVersion = std::move (callback);
}

bool UpdateCheck::isEnabled() { return true; }

void UpdateCheck::setEnabled (bool) {}

void UpdateCheck::run() {}
} // namespace grivo
