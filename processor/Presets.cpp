// The per-user data folder, presets, the last preset and Settings.xml.
#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"

namespace
{
using grivo::isSafePresetName;

juce::File presetsFolder() { return GrivoProcessor::getDataFolder().getChildFile ("Presets"); }
} // namespace

juce::File GrivoProcessor::getDataFolder() { return grivo::dataFolder(); }

juce::File GrivoProcessor::lastPresetFile() { return getDataFolder().getChildFile ("LastPreset.txt"); }

juce::StringArray GrivoProcessor::getPresetNames() const
{
    juce::StringArray names;
    // Subfolders are not searched, and a folder that does not exist yet gives an empty list.
    for (const auto& file : presetsFolder().findChildFiles (juce::File::findFiles, false, "*.grivopreset"))
        names.add (file.getFileNameWithoutExtension());
    // Natural order compares digits as numbers, so "Lead 2" comes before "Lead 10".
    names.sortNatural();
    return names;
}

juce::String GrivoProcessor::getCurrentPresetName() const
{
    return parameters.state.getProperty ("presetName").toString();
}

void GrivoProcessor::rememberLastPreset (const juce::String& name)
{
    const auto file = lastPresetFile();
    if (name.isEmpty())
    {
        // An empty name means there is no last preset, which is stored as the absence of the file.
        file.deleteFile();
        return;
    }
    file.getParentDirectory().createDirectory();
    // The bytes of the name and nothing else: the framework's text writer
    // would turn a line break inside it into CR LF. A failed write keeps the
    // name stored before.
    grivo::logFailedWrite (grivo::writeFileReplacing (file, name.toRawUTF8(), name.getNumBytesAsUTF8()));
}

// Returns false before anything in the state has changed: the name, the folder, the XML and its
// root tag are all checked ahead of applyStateXml.
bool GrivoProcessor::loadPreset (const juce::String& name)
{
    if (! isSafePresetName (name))
        return false;
    const auto folder = presetsFolder();
    const auto file = folder.getChildFile (name + ".grivopreset");
    // A second check on the resolved path: the file must lie directly in the presets folder,
    // whatever the name held.
    if (file.getParentDirectory() != folder)
        return false;
    auto xml = grivo::readUserXmlFile (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;
    applyStateXml (*xml, true);
    // Set after the state is applied, so that the name the preset was loaded by wins over one
    // stored inside it. The null undo manager keeps this out of any undo history.
    parameters.state.setProperty ("presetName", name, nullptr);
    rememberLastPreset (name);
    return true;
}

void GrivoProcessor::saveAutoGainDefault (bool enabled, float offsetDb)
{
    const auto file = getDataFolder().getChildFile ("Settings.xml");
    // The existing settings are read first and only two attributes replaced, so others in the file
    // survive the rewrite.
    auto xml = grivo::readSettingsXmlFile (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("GrivoSettings");
    xml->setAttribute ("autoGain", enabled ? 1 : 0);
    xml->setAttribute ("autoGainDb", (double) offsetDb);
    file.getParentDirectory().createDirectory();
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, *xml));
}

void GrivoProcessor::AutoGainSavePoller::timerCallback()
{
    // The exchange reads and clears the flag in one step, so a request raised just afterwards
    // waits for the next tick and is not lost. The file is then written in handleAsyncUpdate, on
    // the message thread.
    if (owner.autoGainSavePending.exchange (false))
        owner.triggerAsyncUpdate();
}

void GrivoProcessor::handleAsyncUpdate()
{
    // Only mode 2 is stored as enabled. Mode and offset are read now, so several requests in a row
    // end in one save of the latest values.
    saveAutoGainDefault (autoGainMode.load() == 2, autoGainOffsetDb.load());
}
