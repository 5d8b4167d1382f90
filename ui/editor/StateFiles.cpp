/*
 * Writes the processor's state to a file the player picks, and reads one back. Both requests run
 * through ask, which gets the file from a test's chooser or an asynchronous dialog, remembers its
 * path in the settings and hands it to save or load. Those two can also be called directly with a
 * file; a failure is shown over the window and returned as well.
 */
#include "ui/editor/StateFiles.h"

#include "processor/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "processor/UserFiles.h"
#include "text/Localisation.h"
#include "ui/look/AmpLookAndFeel.h"

namespace standalone
{
namespace
{
// One chooser shared by all instances; while it is empty, ask opens the real dialog.
StateFiles::Chooser& testChooser()
{
    static StateFiles::Chooser chooser;
    return chooser;
}

// The title is translated here, while the message has to arrive translated.
void tell (juce::Component& window, const char* title, const juce::String& message)
{
    // The alert takes the look of the window it is shown over.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (grivo::tr (title))
                                      .withMessage (message)
                                      .withButton (grivo::tr ("OK"))
                                      .withAssociatedComponent (&window),
                                  nullptr);
}
} // namespace

StateFiles::StateFiles (juce::PropertySet* settingsToUse) : settings (settingsToUse) {}

StateFiles::~StateFiles() = default;

void StateFiles::setChooserForTests (Chooser chooser) { testChooser() = std::move (chooser); }

juce::File StateFiles::proposedFile (const juce::AudioProcessor& processor) const
{
    if (settings != nullptr)
    {
        const auto last = settings->getValue ("lastStateFile");
        // A relative path is turned away before a juce::File is made from it, which would assert.
        // The folder must still exist, but the file itself may be gone.
        if (juce::File::isAbsolutePath (last))
            if (const juce::File file (last); file.getParentDirectory().isDirectory())
                return file;
    }
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A preset called "Lead/1" proposes "Lead1 state.dat", as characters a file name cannot hold
    // are dropped. If nothing is left, or the processor is of another type, the default name
    // serves.
    if (const auto* grivo = dynamic_cast<const GrivoProcessor*> (&processor))
        if (const auto name = juce::File::createLegalFileName (grivo->parameters.state["presetName"].toString().trim());
            name.isNotEmpty())
            return home.getChildFile (name + " state.dat");
    return home.getChildFile (defaultName);
}

juce::Result StateFiles::save (juce::AudioProcessor& processor, const juce::File& file, juce::Component& window)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    const auto result = grivo::writeFileReplacing (file, data);
    if (result.failed())
        tell (window, "Could not save the state",
              grivo::trf ("The state was not saved: %1", result.getErrorMessage(), {}));
    return result;
}

juce::Result StateFiles::load (juce::AudioProcessor& processor, const juce::File& file, juce::Component& window)
{
    juce::MemoryBlock data;
    // An empty file counts as unreadable. Both cases return before the processor is touched, so it
    // keeps its present state.
    if (! grivo::readUserFile (file, grivo::maxStandaloneSettingsBytes, data) || data.getSize() == 0)
    {
        const auto result = juce::Result::fail (file.getFullPathName());
        tell (window, "Could not load the state",
              grivo::trf ("This file could not be read as a saved state: %1", file.getFullPathName(), {}));
        return result;
    }
    processor.setStateInformation (data.getData(), (int) data.getSize());
    // setStateInformation reports nothing back, so ok means that the file was read and handed
    // over.
    return juce::Result::ok();
}

void StateFiles::askToSave (juce::AudioProcessor& processor, juce::Component& window) { ask (true, processor, window); }

void StateFiles::askToLoad (juce::AudioProcessor& processor, juce::Component& window) { ask (false, processor, window); }

void StateFiles::ask (bool saving, juce::AudioProcessor& processor, juce::Component& window)
{
    // The dialog may answer long after this call returns. The window is held weakly and checked
    // then; the processor is held by reference and must live as long as an answer can come.
    const auto chosen = [this, saving, &processor, safe = juce::Component::SafePointer<juce::Component> (&window)] (
                            const juce::File& file)
    {
        // A cancelled dialog answers with an empty file.
        if (file == juce::File() || safe == nullptr)
            return;
        // Stored before the outcome is known, so a path whose save or load fails is proposed next
        // time too. Saving and loading share the entry.
        if (settings != nullptr)
            settings->setValue ("lastStateFile", file.getFullPathName());
        if (saving)
            save (processor, file, *safe);
        else
            load (processor, file, *safe);
    };

    if (testChooser())
    {
        // Runs to the end before ask returns, unlike the dialog.
        chosen (testChooser() (saving, proposedFile (processor)));
        return;
    }

    // Kept in a member because launchAsync returns at once and the dialog ends with its chooser.
    chooser = std::make_unique<juce::FileChooser> (grivo::tr (saving ? "Save current state" : "Load a saved state"),
                                                   proposedFile (processor), juce::String(), true);
    auto flags = juce::FileBrowserComponent::canSelectFiles
                 | (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode);
    chooser->launchAsync (flags, [chosen] (const juce::FileChooser& fc) { chosen (fc.getResult()); });

    // Without a desktop dialog tool the framework opens a chooser window of
    // its own, in the framework's look and words: it gets the window's.
    if (auto* look = dynamic_cast<AmpLookAndFeel*> (&window.getLookAndFeel()))
    {
        // This has to follow launchAsync, as the framework's box is on the desktop only from then
        // on. Boxes that already have this look are passed over.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
                box != nullptr && &box->getLookAndFeel() != look)
                look->dressFileChooser (*box);
    }
}
} // namespace standalone
