#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/WindowSeams.h"
#include "update/UpdateCheck.h"

#include <memory>

class AboutBox;
class GrivoProcessor;

// The menu under the window's gear: the oversampling quality, the language,
// the update check and About, and what its items do. Every item carries its
// own action, so tests read the items and run them; an item chosen after the
// window has gone does nothing.
class SettingsMenu
{
public:
    SettingsMenu (GrivoProcessor& processor, juce::Component& window,
                  const std::unique_ptr<grivo::UpdateCheck>& updateCheck, const grivo::ShowAlert& showAlert,
                  AboutBox& about);

    // The menu as the player sees it at this moment.
    juce::PopupMenu build();

    // Stores the quality in the settings and, when it changes, prepares the
    // processor again at the last rate and block size.
    void setQuality (int quality);
    // Stores the language; the open window keeps its own and says so.
    void changeLanguage (int mode, int modeAtMenuTime);

private:
    GrivoProcessor& processor;
    juce::Component& window;
    const std::unique_ptr<grivo::UpdateCheck>& updateCheck;
    const grivo::ShowAlert& showAlert;
    AboutBox& about;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsMenu)
};
