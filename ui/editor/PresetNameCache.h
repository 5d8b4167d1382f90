#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The preset names the editor's refresh timer keeps its list in step with.
// Listing the folder every 33 ms was most of the timer's cost, so the names
// are listed again only when the folder may have changed: its modification
// time differs from the one seen at the last listing, or that time was so
// recent that a later change could carry the same time stamp (file systems
// stamp in coarse steps, some in two-second ones), or `interval` has passed
// since the last listing (a folder whose time stamp does not move).
class PresetNameCache
{
public:
    PresetNameCache (std::function<juce::StringArray()> listNames, juce::uint32 intervalMilliseconds = 1000);

    // The names, listed again first when the folder may have changed. `now`
    // is the caller's millisecond counter.
    const juce::StringArray& names (const juce::File& folder, juce::uint32 now);

    // The next call lists the folder whatever its time stamp says.
    void forget() { valid = false; }

private:
    std::function<juce::StringArray()> listNames;
    juce::uint32 interval;
    juce::StringArray cached;
    juce::Time folderTime;
    juce::uint32 listedAt = 0;
    bool valid = false, recent = false;
};
