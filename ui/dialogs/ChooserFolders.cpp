/*
 * Reads and writes one folder path per chooser kind, each an attribute of one XML settings file.
 * remember() rereads the file and changes a single attribute, so the others survive. startFolder()
 * checks the stored path again on each call, since the folder may have gone meanwhile.
 */
#include "ui/dialogs/ChooserFolders.h"

#include "files/FileWriting.h"
#include "files/UserFiles.h"

namespace grivo
{
namespace
{
juce::File settingsFile()
{
    return dataFolder().getChildFile ("UiSettings.xml");
}

// A stored folder is outside input too: only an absolute path to a folder
// that is there now counts.
juce::File storedFolder (const juce::String& path)
{
    // A relative path would resolve against the working folder, so it is refused before a File is
    // made.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File folder (path);
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

const char* ChooserFolders::attributeFor (ChooserKind kind)
{
    switch (kind)
    {
        case ChooserKind::model: return "modelFolder";
        case ChooserKind::impulseResponse: return "irFolder";
        case ChooserKind::state: return "stateFolder";
    }
    return "modelFolder";
}

juce::File ChooserFolders::startFolder (ChooserKind kind, const juce::File& current)
{
    // The file itself may be gone: only its parent folder has to exist.
    if (current != juce::File() && current.getParentDirectory().isDirectory())
        return current.getParentDirectory();
    if (const auto xml = readSettingsXmlFile (settingsFile()))
        if (const auto folder = storedFolder (xml->getStringAttribute (attributeFor (kind))); folder != juce::File())
            return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ChooserFolders::remember (ChooserKind kind, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    // Choosing /a/b/x.wav stores /a/b; choosing an existing folder stores that folder.
    const auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
    const auto file = settingsFile();
    auto xml = readSettingsXmlFile (file);
    // A null result or another root tag starts a fresh element, keeping nothing of the old
    // content.
    if (xml == nullptr || ! xml->hasTagName ("UiSettings"))
        xml = std::make_unique<juce::XmlElement> ("UiSettings");
    if (xml->getStringAttribute (attributeFor (kind)) == folder.getFullPathName())
        return;
    xml->setAttribute (attributeFor (kind), folder.getFullPathName());
    file.getParentDirectory().createDirectory();
    logFailedWrite (writeXmlFileReplacing (file, *xml));
}
} // namespace grivo
