#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace grivo
{
// The seams every dialog of the window goes through. The window owns them
// and lends them to the helpers that open its dialogs, so that a test that
// replaces one on the window replaces it for all of them.

// Shows a message box and hands its result on (the framework's alert
// windows keep their message text to themselves; tests read it on the way).
using ShowAlert = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;

// Opens an address in the browser.
using OpenUrl = std::function<void (const juce::URL&)>;
} // namespace grivo
