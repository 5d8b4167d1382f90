#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// The kinds of file a chooser of the window asks for; each opens where the
// last file of its kind came from.
enum class ChooserKind { model, impulseResponse, state };

// Where a chooser of a kind starts, and where the last file of each kind was
// chosen, kept in the data folder's UiSettings.xml beside the window's scale.
struct ChooserFolders
{
    // The folder of `current` (the file of this kind in use now, may be
    // empty) when it still exists; else the folder the last file of this kind
    // was chosen from, when it still exists; else the user's home. Never the
    // working folder, which is where the program happened to be started.
    static juce::File startFolder (ChooserKind kind, const juce::File& current = {});

    // Keeps the chosen file's folder for its kind (written at once, so that
    // it survives a program that ends without closing its window).
    static void remember (ChooserKind kind, const juce::File& chosen);

    // The attribute of UiSettings.xml that holds a kind's folder.
    static const char* attributeFor (ChooserKind kind);
};
} // namespace grivo
