#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/WindowSeams.h"

#include <functional>

class AmpLookAndFeel;
class GrivoProcessor;

// What the preset list's Save and Delete buttons do: the dialogs that ask
// for a name or for a confirmation, and what they do with the answer. Both
// dialogs are asynchronous; an answer that comes after the window has gone
// does nothing. `onPresetsChanged` runs after a preset was written or
// deleted, for the list to show the folder as it now is.
class PresetActions
{
public:
    PresetActions (GrivoProcessor& processor, juce::Component& window, AmpLookAndFeel& look,
                   const grivo::ShowAlert& showAlert, std::function<void()> onPresetsChanged);

    // Asks for a name, proposing the current preset's (or "My Sound").
    void showSaveDialog();
    // Asks whether to delete the current preset; nothing without one.
    void showDeleteDialog();

    // Saves the tree under the typed name (trimmed, made a legal file name);
    // false when nothing was written.
    bool savePresetAs (const juce::String& typedName);
    // Deletes a stored preset; refuses a name that is not one of the stored
    // presets or whose file would lie outside the presets folder.
    bool deletePreset (const juce::String& name);

    // A preset name the platform would treat as a device rather than a file.
    static bool isReservedDeviceName (const juce::String& name);
    // Where the presets are stored, one file each.
    static juce::File presetsFolder();

private:
    void sayNotSaved (const juce::String& message);

    GrivoProcessor& processor;
    juce::Component& window;
    AmpLookAndFeel& look;
    const grivo::ShowAlert& showAlert;
    std::function<void()> onPresetsChanged;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetActions)
};
