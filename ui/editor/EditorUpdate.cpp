// The editor's side of the update check: the banner for a newer release and
// the choice to skip it.
#include "ui/editor/GrivoEditor.h"

void GrivoEditor::showUpdateBanner (const juce::String& tag)
{
    offeredVersion = tag;
    updateBanner.version = tag;
    // Download opens its page through the window's own opener.
    updateBanner.openUrl = [this] (const juce::URL& url) {
        if (openUrl)
            openUrl (url);
    };
    updateBanner.setVisible (true);
    updateBanner.toFront (false);
    updateBanner.repaint();
}

void GrivoEditor::skipOfferedVersion()
{
    if (updateCheck == nullptr)
        return;
    updateCheck->change ([this] (juce::XmlElement& xml) { xml.setAttribute ("skip", offeredVersion); });
}
