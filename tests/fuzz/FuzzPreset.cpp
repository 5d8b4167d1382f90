// Preset files: the bytes of a file in the presets folder, loaded by name on a
// prepared processor, then a block of processing and a state round trip.
#include "tests/fuzz/FuzzProcessor.h"

namespace grivofuzz
{
int preset (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    const auto file = GrivoProcessor::getDataFolder().getChildFile ("Presets").getChildFile ("Fuzz.grivopreset");
    file.getParentDirectory().createDirectory();
    check (file.replaceWithData (data, size), "the preset file is written");

    p.loadPreset ("Fuzz");
    checkSettled (p);
    runBlock (p);
    checkStateRoundTrip (p);
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
