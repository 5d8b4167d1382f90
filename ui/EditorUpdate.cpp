// The editor's side of the update check: the banner for a newer release.
#include "ui/GrivoEditor.h"

void GrivoEditor::showUpdateBanner (const juce::String& tag)
{
    offeredVersion = tag;
    updateBanner.version = tag;
    updateBanner.setVisible (true);
    updateBanner.toFront (false);
    updateBanner.repaint();
}

void GrivoEditor::skipOfferedVersion()
{
    if (updateCheck == nullptr)
        return;
}
