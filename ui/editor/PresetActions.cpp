#include "ui/editor/PresetActions.h"

#include "files/FileWriting.h"
#include "files/UserFiles.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/look/AmpLookAndFeel.h"

using grivo::tr;
using grivo::trf;

PresetActions::PresetActions (GrivoProcessor& grivoProcessor, juce::Component& windowShownOver, AmpLookAndFeel& windowLook,
                              const grivo::ShowAlert& alert, std::function<void()> afterChange)
    : processor (grivoProcessor), window (windowShownOver), look (windowLook), showAlert (alert),
      onPresetsChanged (std::move (afterChange))
{
}

juce::File PresetActions::presetsFolder()
{
    return GrivoProcessor::getDataFolder().getChildFile ("Presets");
}

void PresetActions::showSaveDialog()
{
    // In the look for the name in the field too (the Japanese face when the
    // name is Japanese), set before the field and the buttons lay it out.
    const auto current = processor.getCurrentPresetName();
    auto* alert = look.createWindowAlert (tr ("Save preset"), tr ("Name for this setting:"),
                                          juce::MessageBoxIconType::NoIcon, &window);
    alert->setLookAndFeel (&look.alertLookFor (current));
    alert->addTextEditor ("name", current.isEmpty() ? juce::String ("My Sound") : current);
    alert->addButton (tr ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton (tr ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* field = alert->getTextEditor ("name");
    AmpLookAndFeel::dressAlertField (*field);
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [self = juce::WeakReference<PresetActions> (this),
                                 dialog = juce::Component::SafePointer<juce::AlertWindow> (alert)] (int result)
                                {
                                    if (result == 1 && self != nullptr && dialog != nullptr)
                                        self->savePresetAs (dialog->getTextEditorContents ("name"));
                                }),
                            true);
    // Typing replaces the proposed name: the field has the caret, its text
    // selected (the framework gives the focus to the first button).
    field->grabKeyboardFocus();
    field->selectAll();
}

bool PresetActions::isReservedDeviceName (const juce::String& name)
{
    // Windows opens a device, not a file, for these names, with any extension
    // and with trailing dots or blanks.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ").toUpperCase();
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    if (devices.contains (base))
        return true;
    if (base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")))
    {
        const auto digit = base.getLastCharacter();
        return juce::CharacterFunctions::isDigit (digit) && digit != '0';
    }
    return false;
}

void PresetActions::sayNotSaved (const juce::String& message)
{
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::WarningIcon)
                   .withTitle (tr ("Save preset"))
                   .withMessage (message)
                   .withButton (tr ("OK"))
                   .withAssociatedComponent (&window),
               nullptr);
}

bool PresetActions::savePresetAs (const juce::String& typedName)
{
    const auto name = juce::File::createLegalFileName (typedName.trim());
    // "." and ".." would make a file that loading refuses as a name.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
#if JUCE_WINDOWS
    if (isReservedDeviceName (name))
        return false;
#endif

    // The file and the temporary file written beside it must each fit in one
    // name of the file system (255 bytes): a longer name would fail to save.
    if ((int) name.getNumBytesAsUTF8() > grivo::maxPresetNameBytes)
    {
        sayNotSaved (tr ("This name is too long for a preset. Please choose a shorter name."));
        return false;
    }

    // The preset carries its own name; the running setting takes it only
    // once the file is written.
    const auto folder = presetsFolder();
    folder.createDirectory();
    auto state = processor.parameters.copyState();
    state.setProperty ("presetName", name, nullptr);
    const auto xml = state.createXml();
    const auto file = folder.getChildFile (name + ".grivopreset");
    if (xml == nullptr || file.getParentDirectory() != folder || grivo::writeXmlFileReplacing (file, *xml).failed())
    {
        sayNotSaved (tr ("The preset could not be saved."));
        return false;
    }

    processor.parameters.state.setProperty ("presetName", name, nullptr);
    processor.rememberLastPreset (name);
    onPresetsChanged();
    return true;
}

void PresetActions::showDeleteDialog()
{
    const auto name = processor.getCurrentPresetName();
    if (name.isEmpty())
        return;
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::NoIcon)
                   .withTitle (tr ("Delete preset"))
                   .withMessage (trf ("Delete \"%1\"?", name, {}))
                   .withButton (tr ("Delete"))
                   .withButton (tr ("Cancel"))
                   .withAssociatedComponent (&window),
               [self = juce::WeakReference<PresetActions> (this), name] (int result)
               {
                   if (result == 1 && self != nullptr)
                       self->deletePreset (name);
               });
}

bool PresetActions::deletePreset (const juce::String& name)
{
    // The name comes from the tree, which a host state or a preset file may
    // have set to anything: only a stored preset inside the folder goes.
    if (name.isEmpty() || ! processor.getPresetNames().contains (name))
        return false;
    const auto folder = presetsFolder();
    const auto file = folder.getChildFile (name + ".grivopreset");
    // Read while the file is there: which preset the stored name means
    // depends on the files present.
    const bool remembered = grivo::rememberedPresetName (GrivoProcessor::lastPresetFile(), folder) == name;
    if (file.getParentDirectory() != folder || ! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (processor.getCurrentPresetName() == name)
        processor.parameters.state.setProperty ("presetName", juce::String(), nullptr);
    if (remembered)
        processor.rememberLastPreset ({});
    onPresetsChanged();
    return true;
}
