/*
 * Builds the window's settings popup menu and carries out what its items choose. A menu is a
 * snapshot: its ticks come from the processor, the language mode and the update check as they
 * stand when it is built, and the items' actions come back here later through a weak reference. A
 * quality choice is written to the settings file and then applied to the running processor, while
 * a language choice waits for a later window.
 */
#include "ui/editor/SettingsMenu.h"

#include "files/FileWriting.h"
#include "files/UserFiles.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/editor/AboutBox.h"

using grivo::tr;

namespace
{
juce::File settingsFile() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }
} // namespace

// The update check comes as a reference to its owner's pointer, so it may be null now and is
// looked at again at each use.
SettingsMenu::SettingsMenu (GrivoProcessor& grivoProcessor, juce::Component& windowShownOver,
                            const std::unique_ptr<grivo::UpdateCheck>& check, const grivo::ShowAlert& alert,
                            AboutBox& aboutBox)
    : processor (grivoProcessor), window (windowShownOver), updateCheck (check), showAlert (alert), about (aboutBox)
{
}

juce::PopupMenu SettingsMenu::build()
{
    const juce::WeakReference<SettingsMenu> self (this);
    juce::PopupMenu menu;

    menu.addSectionHeader (tr ("QUALITY"));
    // Capturing by reference is fine for this helper, which runs only inside build(); the action
    // it stores outlives the call and copies what it needs.
    auto qualityItem = [&] (int id, const char* text, int quality)
    {
        juce::PopupMenu::Item item (tr (text));
        item.itemID = id;
        item.isTicked = processor.quality == quality;
        item.action = [self, quality]
        {
            if (self != nullptr)
                self->setQuality (quality);
        };
        menu.addItem (std::move (item));
    };
    // The ids are not the quality values: item 1 sets quality 2 and item 2 sets quality 1.
    qualityItem (1, "High (4x oversampling)", 2);
    qualityItem (2, "Eco (2x oversampling, less CPU)", 1);

    menu.addSectionHeader (tr ("LANGUAGE"));
    const int modeNow = grivo::lang::getMode();
    auto languageItem = [&] (int id, const juce::String& text, int mode)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = true;
        item.isTicked = mode == modeNow;
        item.action = [self, mode, modeNow]
        {
            if (self != nullptr)
                self->changeLanguage (mode, modeNow);
        };
        menu.addItem (std::move (item));
    };
    languageItem (20, tr ("Automatic (system language)"), grivo::lang::automatic);
    languageItem (21, "English", grivo::lang::english);
    languageItem (22, juce::String::fromUTF8 ("日本語"), grivo::lang::japanese);

    menu.addSeparator();

    const bool checking = updateCheck != nullptr && updateCheck->isEnabled();
    juce::PopupMenu::Item updates (tr ("Check for updates"));
    updates.itemID = 10;
    updates.isEnabled = true;
    updates.isTicked = checking;
    // A click sets the opposite of the tick that was shown, not of the state at the time of the
    // click.
    updates.action = [self, checking]
    {
        if (self != nullptr && self->updateCheck != nullptr)
            self->updateCheck->setEnabled (! checking);
    };
    menu.addItem (std::move (updates));

    juce::PopupMenu::Item aboutItem (tr ("About GRIVO..."));
    aboutItem.itemID = 11;
    aboutItem.action = [self]
    {
        if (self != nullptr)
            self->about.show();
    };
    menu.addItem (std::move (aboutItem));
    return menu;
}

void SettingsMenu::setQuality (int q)
{
    // Starting from the stored file keeps its other settings; a new root is made when none can be
    // read.
    const auto file = settingsFile();
    auto xml = grivo::readSettingsXmlFile (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("GrivoSettings");
    xml->setAttribute ("quality", q);
    file.getParentDirectory().createDirectory();
    // A failed write does not stop the change, which then still applies to the running processor.
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, *xml));

    if (processor.quality == q)
        return;
    // The audio thread skips blocks while the oversampling is rebuilt.
    processor.suspendProcessing (true);
    processor.quality = q;
    // A block size of 0 leaves nothing to prepare with, so only the value is kept.
    if (processor.lastBlockSize > 0)
        processor.prepareToPlay (processor.lastSampleRate, processor.lastBlockSize);
    processor.suspendProcessing (false);
}

void SettingsMenu::changeLanguage (int mode, int modeAtMenuTime)
{
    if (mode == modeAtMenuTime)
        return;
    // The resulting languages are compared, not the modes: going from automatic to Japanese where
    // automatic already gives Japanese stores the mode without a note.
    const bool before = grivo::lang::isJapaneseNext();
    grivo::lang::setMode ((grivo::lang::Mode) mode);
    const bool next = grivo::lang::isJapaneseNext();
    if (next == before)
        return;
    // The window stays in the language it opened with. The note says so in
    // the window's language, for a player who chose a language they cannot
    // read, and then in the new one.
    const bool shown = grivo::lang::isJapanese();
    const char* note = "The new language is used the next time the GRIVO window opens (in the standalone app: "
                       "after a restart).";
    auto message = grivo::tr (note, shown);
    // In an English window, choosing Japanese gives both texts; going back to English in that same
    // window gives the English one alone.
    if (next != shown)
        message << "\n\n" << grivo::tr (note, next);
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::InfoIcon)
                   .withTitle (grivo::tr ("Language", shown))
                   .withMessage (message)
                   .withButton (grivo::tr ("OK", shown))
                   .withAssociatedComponent (&window),
               nullptr);
}
