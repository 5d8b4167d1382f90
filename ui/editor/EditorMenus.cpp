// The editor's menus and dialogs: settings (quality, language, update check,
// About), preset save and delete, auto gain, and the two file choosers. Every
// dialog is asynchronous; whatever answers after the window has gone does
// nothing.
#include "ui/editor/GrivoEditor.h"

#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"
#include "text/Localisation.h"
#include "ui/pages/AmpPanel.h"

#ifndef GRIVO_SOURCE_URL
 #error "GRIVO_SOURCE_URL is a build setting (CMake cache variable of the same name)"
#endif

using grivo::tr;
using grivo::trf;
using SafeEditor = juce::Component::SafePointer<GrivoEditor>;

namespace
{
juce::File settingsFile() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }
} // namespace

//==============================================================================
juce::PopupMenu GrivoEditor::buildSettingsMenu()
{
    SafeEditor safe (this);
    juce::PopupMenu menu;

    menu.addSectionHeader (tr ("QUALITY"));
    auto qualityItem = [&] (int id, const char* text, int quality)
    {
        juce::PopupMenu::Item item (tr (text));
        item.itemID = id;
        item.isTicked = processor.quality == quality;
        item.action = [safe, quality]
        {
            if (safe != nullptr)
                safe->setQuality (quality);
        };
        menu.addItem (std::move (item));
    };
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
        item.action = [safe, mode, modeNow]
        {
            if (safe != nullptr)
                safe->changeLanguage (mode, modeNow);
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
    updates.action = [safe, checking]
    {
        if (safe != nullptr && safe->updateCheck != nullptr)
            safe->updateCheck->setEnabled (! checking);
    };
    menu.addItem (std::move (updates));

    juce::PopupMenu::Item about (tr ("About GRIVO..."));
    about.itemID = 11;
    about.action = [safe]
    {
        if (safe != nullptr)
            safe->showAbout();
    };
    menu.addItem (std::move (about));
    return menu;
}

void GrivoEditor::showSettingsMenu()
{
    showWindowMenu (buildSettingsMenu(), gearButton);
}

void GrivoEditor::setQuality (int q)
{
    const auto file = settingsFile();
    auto xml = grivo::readSettingsXmlFile (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("GrivoSettings");
    xml->setAttribute ("quality", q);
    file.getParentDirectory().createDirectory();
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, *xml));

    if (processor.quality == q)
        return;
    // The audio thread skips blocks while the oversampling is rebuilt.
    processor.suspendProcessing (true);
    processor.quality = q;
    if (processor.lastBlockSize > 0)
        processor.prepareToPlay (processor.lastSampleRate, processor.lastBlockSize);
    processor.suspendProcessing (false);
}

void GrivoEditor::changeLanguage (int mode, int modeAtMenuTime)
{
    if (mode == modeAtMenuTime)
        return;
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
    if (next != shown)
        message << "\n\n" << grivo::tr (note, next);
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::InfoIcon)
                   .withTitle (grivo::tr ("Language", shown))
                   .withMessage (message)
                   .withButton (grivo::tr ("OK", shown))
                   .withAssociatedComponent (this),
               nullptr);
}

//==============================================================================
juce::String GrivoEditor::aboutMessage() const
{
    const juce::String address (GRIVO_SOURCE_URL);
    const bool on = updateCheck != nullptr && updateCheck->isEnabled();
    if (grivo::lang::isJapanese())
        return trf ("ABOUT_TEXT", address, tr (on ? "ABOUT_ON" : "ABOUT_OFF"));
    return juce::String ("Guitar amp simulator") + "\n\n"
         + "Source code: " + address + "\n\n"
         + "Update check: once a day GRIVO asks GitHub for the latest release number (nothing about you is sent). "
           "It is " + (on ? "on" : "off") + "." + "\n\n"
         + "Built with JUCE. VST is a registered trademark and ASIO a trademark of Steinberg Media Technologies GmbH. "
           "Amp makers' names are trademarks of their owners and are used only to describe the sound being modelled; "
           "GRIVO is not affiliated with or endorsed by them.";
}

void GrivoEditor::showAbout()
{
    const bool on = updateCheck != nullptr && updateCheck->isEnabled();
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::NoIcon)
                   .withTitle (juce::String ("GRIVO ") + version)
                   .withMessage (aboutMessage())
                   .withButton (tr ("Source code"))
                   .withButton (tr (on ? "Turn off update check" : "Turn on update check"))
                   .withButton (tr ("OK"))
                   .withAssociatedComponent (this),
               [safe = SafeEditor (this)] (int result)
               {
                   if (safe != nullptr)
                       safe->aboutResult (result);
               });
}

void GrivoEditor::aboutResult (int result)
{
    // The address is a build setting checked to be a plain https address;
    // nothing read from a file or a reply is ever opened.
    if (result == 1)
        openUrl (juce::URL (GRIVO_SOURCE_URL));
    else if (result == 2 && updateCheck != nullptr)
        updateCheck->setEnabled (! updateCheck->isEnabled());
}

//==============================================================================
void GrivoEditor::savePresetDialog()
{
    // In the look for the name in the field too (the Japanese face when the
    // name is Japanese), set before the field and the buttons lay it out.
    const auto current = processor.getCurrentPresetName();
    auto* window = lookAndFeel.createWindowAlert (tr ("Save preset"), tr ("Name for this setting:"),
                                                  juce::MessageBoxIconType::NoIcon, this);
    window->setLookAndFeel (&lookAndFeel.alertLookFor (current));
    window->addTextEditor ("name", current.isEmpty() ? juce::String ("My Sound") : current);
    window->addButton (tr ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (tr ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* field = window->getTextEditor ("name");
    AmpLookAndFeel::dressAlertField (*field);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = SafeEditor (this), dialog = juce::Component::SafePointer<juce::AlertWindow> (window)] (int result)
                                 {
                                     if (result == 1 && safe != nullptr && dialog != nullptr)
                                         safe->savePresetAs (dialog->getTextEditorContents ("name"));
                                 }),
                             true);
    // Typing replaces the proposed name: the field has the caret, its text
    // selected (the framework gives the focus to the first button).
    field->grabKeyboardFocus();
    field->selectAll();
}

bool GrivoEditor::isReservedDeviceName (const juce::String& name)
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

namespace
{
void presetNotSaved (GrivoEditor& editor, const juce::String& message)
{
    editor.showAlert (juce::MessageBoxOptions()
                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                          .withTitle (tr ("Save preset"))
                          .withMessage (message)
                          .withButton (tr ("OK"))
                          .withAssociatedComponent (&editor),
                      nullptr);
}
} // namespace

bool GrivoEditor::savePresetAs (const juce::String& typedName)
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
        presetNotSaved (*this, tr ("This name is too long for a preset. Please choose a shorter name."));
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
        presetNotSaved (*this, tr ("The preset could not be saved."));
        return false;
    }

    processor.parameters.state.setProperty ("presetName", name, nullptr);
    processor.rememberLastPreset (name);
    refreshPresetList();
    return true;
}

void GrivoEditor::deletePresetDialog()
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
                   .withAssociatedComponent (this),
               [safe = SafeEditor (this), name] (int result)
               {
                   if (result == 1 && safe != nullptr)
                       safe->deletePreset (name);
               });
}

bool GrivoEditor::deletePreset (const juce::String& name)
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
    refreshPresetList();
    return true;
}

//==============================================================================
void GrivoEditor::startAutoGainMeasurement()
{
    if (processor.autoGainMode.load() != 1)
        processor.autoGainPendingMode.store (processor.autoGainMode.load());
    processor.autoGainFailed.exchange (false);
    processor.autoGainProgress.exchange (0.0f);
    processor.autoGainRestart.exchange (true);
    processor.autoGainMode.exchange (1);
}

juce::PopupMenu GrivoEditor::buildAutoGainMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, tr ("Learn again (play for a few seconds)"));
    menu.addItem (2, tr ("Turn Auto Gain off"));
    return menu;
}

void GrivoEditor::autoGainClicked()
{
    switch (processor.autoGainMode.load())
    {
        case 1:
        {
            int measuring = 1;
            processor.autoGainMode.compare_exchange_strong (measuring, processor.autoGainPendingMode.load());
            processor.autoGainProgress.store (0.0f);
            updateAutoGainButton();
            break;
        }
        case 0:
            startAutoGainMeasurement();
            updateAutoGainButton();
            break;
        case 2:
            showWindowMenu (buildAutoGainMenu(), autoGainButton,
                            [safe = SafeEditor (this)] (int result)
                            {
                                if (safe != nullptr)
                                    safe->autoGainMenuResult (result);
                            });
            break;
        default:
            break;
    }
}

void GrivoEditor::autoGainMenuResult (int result)
{
    if (result == 1)
    {
        startAutoGainMeasurement();
    }
    else if (result == 2)
    {
        processor.autoGainMode.store (0);
        processor.autoGainProgress.store (0.0f);
        GrivoProcessor::saveAutoGainDefault (false, processor.autoGainOffsetDb.load());
    }
    updateAutoGainButton();
}

void GrivoEditor::updateAutoGainButton()
{
    const auto now = millisecondClock();
    if (processor.autoGainFailed.exchange (false))
        noSignalUntil = now + 3000;

    const int mode = processor.autoGainMode.load();
    juce::String caption, tip;
    if (mode == 1)
    {
        const int percent = juce::roundToInt (processor.autoGainProgress.load() * 100.0f);
        caption = tr ("MEASURING");
        if (percent > 0)
            caption << " " << percent << "%";
        tip = tr ("Auto Gain is listening: play as you normally do, including your loudest parts, for a few seconds. "
                  "Click to cancel.");
    }
    else if (now < noSignalUntil)
    {
        caption = tr ("NO SIGNAL");
        tip = tr ("Auto Gain heard too little playing. Check the input and try again.");
    }
    else if (mode == 2)
    {
        auto offset = processor.autoGainOffsetDb.load();
        if (offset == 0.0f)
            offset = 0.0f; // -0.0 reads as +0.0
        caption = (offset >= 0.0f ? "+" : "") + juce::String (offset, 1) + " dB";
        tip = tr ("Auto Gain is on: this gain is added to the Input knob so your guitar hits the amps at the level "
                  "they are set up for. Click to learn again or turn it off.");
    }
    else
    {
        caption = "AUTO ON";
        tip = tr ("Auto Gain: click, then play for a few seconds. GRIVO sets the input level for your guitar and "
                  "interface.");
    }

    if (caption != autoGainButton.getButtonText())
    {
        autoGainButton.setButtonText (caption);
        autoGainButton.repaint();
    }
    autoGainButton.setTooltip (tip);
    autoGainButton.setToggleState (mode == 2, juce::dontSendNotification);
}

//==============================================================================
void GrivoEditor::chooseImpulseResponse()
{
    grivo::ChooserRequest request;
    request.kind = grivo::ChooserKind::impulseResponse;
    request.title = tr ("Load a cabinet impulse response");
    request.patterns = "*.wav;*.aif;*.aiff;*.flac";
    openFileChooser (request, [safe = SafeEditor (this)] (const juce::File& file)
                     {
                         if (safe != nullptr)
                             safe->onIrChosen (file);
                     });
}

void GrivoEditor::onIrChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        return;
    if (processor.loadImpulseResponse (file))
    {
        repaintDesignArea (irNameArea);
        return;
    }
    // Only one or two channels are read: a file of more says how many.
    juce::MemoryBlock bytes;
    const int channels = grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes) ? grivo::audioFileChannels (bytes) : 0;
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::WarningIcon)
                   .withTitle (tr ("Load a cabinet impulse response"))
                   .withMessage (channels > 2
                                     ? trf ("This impulse response has %1 channels. GRIVO loads responses of one or two channels.",
                                            juce::String (channels), {})
                                     : tr ("This file could not be loaded as an impulse response."))
                   .withButton (tr ("OK"))
                   .withAssociatedComponent (this),
               nullptr);
}

void GrivoEditor::chooseNamModel()
{
    grivo::ChooserRequest request;
    request.kind = grivo::ChooserKind::model;
    request.title = tr ("Load a NAM capture");
    request.patterns = "*.nam";
    openFileChooser (request, [safe = SafeEditor (this)] (const juce::File& file)
                     {
                         if (safe != nullptr)
                             safe->onNamChosen (file);
                     });
}

void GrivoEditor::openFileChooser (grivo::ChooserRequest request, std::function<void (const juce::File&)> onChosen)
{
    if (request.startFolder == juce::File())
    {
        // The file of this kind in use now, whatever loaded it (a chooser, a
        // preset, a host's state).
        juce::String current;
        if (request.kind == grivo::ChooserKind::model)
            current = processor.namFile;
        else if (request.kind == grivo::ChooserKind::impulseResponse)
            current = processor.irFile;
        request.startFolder = grivo::ChooserFolders::startFolder (
            request.kind, juce::File::isAbsolutePath (current) ? juce::File (current) : juce::File());
    }
    // A state file's folder is kept by its caller, once the file has loaded
    // or been saved: a file picked by mistake must not be proposed again.
    chooseFile (request, [kind = request.kind, onChosen = std::move (onChosen)] (const juce::File& file)
                {
                    if (file != juce::File() && kind != grivo::ChooserKind::state)
                        grivo::ChooserFolders::remember (kind, file);
                    if (onChosen)
                        onChosen (file);
                });
}

void GrivoEditor::showChooser (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
{
    closeChooser();
    chooserOverlay = std::make_unique<WindowFileChooser> (
        request, [safe = SafeEditor (this), onChosen = std::move (onChosen)] (const juce::File& file)
        {
            if (safe != nullptr)
                safe->closeChooser();
            if (onChosen)
                onChosen (file);
        });
    // Saving over a file asks in the window's own alert.
    chooserOverlay->askToReplace = [safe = SafeEditor (this)] (const juce::File& file, std::function<void (bool)> answer)
    {
        if (safe != nullptr)
            safe->showAlert (WindowFileChooser::replaceQuestion (file).withAssociatedComponent (safe.getComponent()),
                             [answer = std::move (answer)] (int result) { answer (result == 1); });
    };
    addAndMakeVisible (*chooserOverlay);
    chooserOverlay->setTransform (juce::AffineTransform::scale (designScale()));
    chooserOverlay->setBounds (0, 0, designWidth, designHeight);
    if (isShowing())
        chooserOverlay->grabKeyboardFocus();
}

void GrivoEditor::closeChooser()
{
    if (chooserOverlay == nullptr)
        return;
    // Gone from the window at once, deleted once the list or button that
    // answered has returned. The editor keeps it meanwhile, not the message
    // queue: a queue torn down with the call still waiting (at the end of a
    // program) would delete the chooser's timers after the timer thread.
    removeChildComponent (chooserOverlay.get());
    retiredChooser = std::move (chooserOverlay);
    juce::MessageManager::callAsync ([safe = SafeEditor (this)] {
        if (safe != nullptr && safe->chooserOverlay == nullptr)
            safe->retiredChooser.reset();
    });
}

void GrivoEditor::onNamChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    loadChosenModel (file);
}

void GrivoEditor::loadChosenModel (const juce::File& file)
{
    juce::String message;
    if (file.existsAsFile())
        // A chosen file is still outside input: a regular file under the model cap, well-formed text.
        message = processor.loadNamFromText (grivo::readUserFileAsText (file, grivo::maxModelFileBytes), file, true);
    else
        message = "File not found: " + file.getFullPathName();

    if (message.isNotEmpty())
        showAlert (juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("NAM Capture")
                       .withMessage (message)
                       .withButton (tr ("OK"))
                       // For the window's look and face: a path may hold any script.
                       .withAssociatedComponent (this),
                   nullptr);

    if (ampPanel != nullptr && ampPanel->modelName != processor.namDisplayName)
    {
        ampPanel->modelName = processor.namDisplayName;
        ampPanel->repaint();
    }
}
