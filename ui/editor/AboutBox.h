#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/WindowSeams.h"
#include "update/UpdateCheck.h"

#include <memory>

// The About box: what GRIVO is, where its source code is published and
// whether the update check is on, with a button that opens the source page
// and one that switches the check. Shown over the window through its alert
// seam; an answer that comes after the window has gone does nothing.
class AboutBox
{
public:
    // `updateCheck` is the window's checker, which may be missing (or be
    // taken away while the box is open).
    AboutBox (juce::Component& window, const char* version, const std::unique_ptr<grivo::UpdateCheck>& updateCheck,
              const grivo::ShowAlert& showAlert, const grivo::OpenUrl& openUrl);

    void show();
    // The box's text, in the window's language.
    juce::String message() const;
    // What the box's buttons do: 1 opens the source page, 2 switches the
    // update check, anything else nothing.
    void answer (int result);

private:
    bool checking() const;

    juce::Component& window;
    const char* version;
    const std::unique_ptr<grivo::UpdateCheck>& updateCheck;
    const grivo::ShowAlert& showAlert;
    const grivo::OpenUrl& openUrl;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AboutBox)
};
