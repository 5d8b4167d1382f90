#include "app/StateFiles.h"

#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"
#include "ui/editor/GrivoEditor.h"
#include "text/Localisation.h"
#include "ui/dialogs/ChooserFolders.h"
#include "ui/look/AmpLookAndFeel.h"

namespace standalone
{
namespace
{
StateFiles::Chooser& testChooser()
{
    static StateFiles::Chooser chooser;
    return chooser;
}

void tell (juce::Component& window, const char* title, const juce::String& message)
{
    // The alert takes the look of the window it is shown over, and goes
    // the way of the editor's own alerts when it is shown over the editor.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (grivo::tr (title))
                             .withMessage (message)
                             .withButton (grivo::tr ("OK"))
                             .withAssociatedComponent (&window);
    if (auto* editor = dynamic_cast<GrivoEditor*> (&window))
        editor->showAlert (options, nullptr);
    else
        juce::AlertWindow::showAsync (options, nullptr);
}

// Whether the bytes are a state as getStateInformation writes it: the
// framework's binary wrapper around XML whose root is the processor's tree.
// Read as the processor reads a host's state: the XML is checked before the
// framework's reader sees it.
bool isStateData (const juce::MemoryBlock& data, const juce::AudioProcessor& processor)
{
    constexpr juce::uint32 wrapperMagic = 0x21324356;
    if (data.getSize() <= 8 || juce::ByteOrder::littleEndianInt (data.getData()) != wrapperMagic)
        return false;
    const auto textBytes = juce::jmin ((juce::int64) data.getSize() - 8,
                                       (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data.getData(), 4)));
    if (textBytes <= 0 || ! grivo::isReadableXml (juce::addBytesToPointer (data.getData(), 8), (size_t) textBytes))
        return false;
    try
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        const auto* ours = dynamic_cast<const GrivoProcessor*> (&processor);
        const juce::String root = ours != nullptr ? ours->parameters.state.getType().toString() : juce::String ("Grivo");
        return xml != nullptr && xml->getTagName().equalsIgnoreCase (root);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace

StateFiles::StateFiles (juce::PropertySet* settingsToUse) : settings (settingsToUse) {}

StateFiles::~StateFiles() = default;

void StateFiles::setChooserForTests (Chooser chooser) { testChooser() = std::move (chooser); }

juce::File StateFiles::proposedFile (const juce::AudioProcessor& processor) const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (settings != nullptr)
    {
        // Only a state file: a file of another kind stored by an older
        // version, which kept whatever the chooser had picked, gives its
        // folder and no more.
        const auto last = settings->getValue ("lastStateFile");
        if (juce::File::isAbsolutePath (last))
            if (const juce::File file (last); file.getParentDirectory().isDirectory())
            {
                if (file.hasFileExtension (extension))
                    return file;
                folder = file.getParentDirectory();
            }
    }
    const auto& home = folder;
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
    const auto refuse = [&] (const juce::String& why)
    {
        tell (window, "Could not load the state", why);
        return juce::Result::fail (why);
    };
    juce::MemoryBlock data;
    if (! grivo::readUserFile (file, grivo::maxStandaloneSettingsBytes, data))
    {
        if (grivo::isRegularFile (file) && file.getSize() > grivo::maxStandaloneSettingsBytes)
            return refuse (grivo::tr ("This file is too large to be a saved GRIVO state."));
        return refuse (grivo::trf ("This file could not be read as a saved state: %1", file.getFullPathName(), {}));
    }
    if (! isStateData (data, processor))
        return refuse (grivo::tr ("This file is not a saved GRIVO state."));

    // The processor takes no state in its first seconds in the standalone
    // application (that is the wrapper's own stored session): a state it
    // did not take is said so.
    auto* running = dynamic_cast<GrivoProcessor*> (&processor);
    const int loadsBefore = running != nullptr ? running->stateLoadCount.load() : 0;
    processor.setStateInformation (data.getData(), (int) data.getSize());
    if (running != nullptr && running->stateLoadCount.load() == loadsBefore)
        return refuse (grivo::tr ("GRIVO is still starting. Please load the state again in a few seconds."));
    return juce::Result::ok();
}

void StateFiles::remember (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", file.getFullPathName());
    grivo::ChooserFolders::remember (grivo::ChooserKind::state, file);
}

void StateFiles::askToSave (juce::AudioProcessor& processor, juce::Component& window) { ask (true, processor, window); }

void StateFiles::askToLoad (juce::AudioProcessor& processor, juce::Component& window) { ask (false, processor, window); }

void StateFiles::ask (bool saving, juce::AudioProcessor& processor, juce::Component& window)
{
    const auto chosen = [this, saving, &processor, safe = juce::Component::SafePointer<juce::Component> (&window)] (
                            const juce::File& file)
    {
        if (file == juce::File() || safe == nullptr)
            return;
        // Kept only once it holds a state: a file that did not load, or
        // that a save could not write, is never proposed again.
        if ((saving ? save (processor, file, *safe) : load (processor, file, *safe)).wasOk())
            remember (file);
    };

    if (testChooser())
    {
        chosen (testChooser() (saving, proposedFile (processor)));
        return;
    }

    // The window's own chooser, in its look, language and scale, starting
    // in the folder of the last state file (else where the window's chooser
    // last saved or loaded a state, else the home folder).
    if (auto* editor = dynamic_cast<GrivoEditor*> (&window))
    {
        grivo::ChooserRequest request;
        request.kind = grivo::ChooserKind::state;
        request.saving = saving;
        request.title = grivo::tr (saving ? "Save current state" : "Load a saved state");
        // Saving lists the state files and gives a typed name their
        // extension; loading lists every file, as states saved under any
        // name load.
        if (saving)
            request.patterns = juce::String ("*") + extension;
        const auto proposed = proposedFile (processor);
        request.proposedName = proposed.getFileName();
        if (settings != nullptr && juce::File::isAbsolutePath (settings->getValue ("lastStateFile")))
            request.startFolder = proposed.getParentDirectory();
        editor->openFileChooser (request, chosen);
        return;
    }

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
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
                box != nullptr && &box->getLookAndFeel() != look)
                look->dressFileChooser (*box);
    }
}
} // namespace standalone
