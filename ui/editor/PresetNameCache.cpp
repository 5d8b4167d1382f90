#include "ui/editor/PresetNameCache.h"

#include <cstdlib>

namespace
{
// A folder changed this long before a listing cannot change again under the
// same time stamp on any common file system.
constexpr juce::int64 settledMilliseconds = 3000;
} // namespace

PresetNameCache::PresetNameCache (std::function<juce::StringArray()> list, juce::uint32 intervalMilliseconds)
    : listNames (std::move (list)), interval (intervalMilliseconds)
{
}

const juce::StringArray& PresetNameCache::names (const juce::File& folder, juce::uint32 now)
{
    const auto time = folder.getLastModificationTime();
    if (valid && ! recent && time == folderTime && now - listedAt < interval)
        return cached;

    // The stamp is read before listing, so a change made during the listing
    // moves it away from the one kept and is listed next time.
    const auto listedTime = juce::Time::getCurrentTime();
    cached = listNames();
    folderTime = time;
    recent = std::abs ((listedTime - time).inMilliseconds()) < settledMilliseconds;
    listedAt = now;
    valid = true;
    return cached;
}
