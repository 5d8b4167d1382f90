// The settings files of the data folder: Settings.xml and LastPreset.txt as a
// new processor reads them, then preparation, a block, and the auto-gain
// default written back into Settings.xml.
//
// Input: the bytes of Settings.xml, a NUL byte, the bytes of LastPreset.txt
// (no NUL: LastPreset.txt only). The presets folder holds "Lead".
#include "tests/fuzz/FuzzProcessor.h"

#include <algorithm>

namespace grivofuzz
{
int settings (const std::uint8_t* data, std::size_t size)
{
    startFramework();
    const auto folder = GrivoProcessor::getDataFolder();
    static const bool presetWritten = [&folder]
    {
        folder.getChildFile ("Presets").createDirectory();
        return folder.getChildFile ("Presets").getChildFile ("Lead.grivopreset")
            .replaceWithText ("<Grivo layout=\"8\"><PARAM id=\"gate\" value=\"-40\"/><PARAM id=\"amp\" value=\"3\"/></Grivo>");
    }();
    check (presetWritten, "the preset is written");

    const auto* end = data + size;
    const auto* nul = std::find (data, end, (std::uint8_t) 0);
    const auto settingsFile = folder.getChildFile ("Settings.xml");
    const auto lastPreset = GrivoProcessor::lastPresetFile();
    if (nul == end)
        settingsFile.deleteFile();
    else
        check (settingsFile.replaceWithData (data, (size_t) (nul - data)), "Settings.xml is written");
    const auto* lastStart = nul == end ? data : nul + 1;
    check (lastPreset.replaceWithData (lastStart, (size_t) (end - lastStart)), "LastPreset.txt is written");

    {
        GrivoProcessor p;
        checkSettled (p);
        p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        runBlock (p);
        GrivoProcessor::saveAutoGainDefault (true, 3.5f);
        auto written = juce::parseXML (settingsFile);
        check (written != nullptr && written->getIntAttribute ("autoGain") == 1
                   && written->getDoubleAttribute ("autoGainDb") == 3.5,
               "the auto-gain default is written into Settings.xml");
    }
    return 0;
}
} // namespace grivofuzz
