#include "ui/editor/FileChoosers.h"

#include "files/UserFiles.h"
#include "processor/AudioFileDecoder.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/editor/FileNoticeText.h"
#include "ui/dialogs/ChooserFolders.h"

using grivo::tr;
using grivo::trf;

FileChoosers::FileChoosers (GrivoProcessor& grivoProcessor, juce::Component& windowCovered, juce::Rectangle<int> area,
                            const grivo::ShowAlert& alert, const ChooseFile& choose,
                            std::function<void()> afterResponse, std::function<void()> afterModel)
    : processor (grivoProcessor), window (windowCovered), designArea (area), showAlert (alert), chooseFile (choose),
      onResponseLoaded (std::move (afterResponse)), onModelLoaded (std::move (afterModel))
{
}

FileChoosers::~FileChoosers() = default;

void FileChoosers::chooseImpulseResponse()
{
    grivo::ChooserRequest request;
    request.kind = grivo::ChooserKind::impulseResponse;
    request.title = tr ("Load a cabinet impulse response");
    request.patterns = "*.wav;*.aif;*.aiff;*.flac";
    open (request, [self = juce::WeakReference<FileChoosers> (this)] (const juce::File& file)
          {
              if (self != nullptr)
                  self->onIrChosen (file);
          });
}

void FileChoosers::onIrChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        return;
    if (processor.loadImpulseResponse (file))
    {
        onResponseLoaded();
        return;
    }
    // Only one or two channels are read: a file of more says how many. A
    // decoder that does not run says so, not that the file is bad.
    juce::MemoryBlock bytes;
    grivo::DecodedAudio described;
    if (grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes))
        described = grivo::describeAudioFile (bytes.getData(), bytes.getSize());
    const int channels = juce::jmin (described.fileChannels, 65535);
    const auto message = described.transient || grivo::isCircumstance (described.kind)
                             ? trf ("This impulse response was not loaded for now: %1. The file itself may be sound; load it again once the cause is gone.",
                                    grivo::refusalReason (described.kind, described.refusal), {})
                         : channels > 2
                             ? trf ("This impulse response has %1 channels. GRIVO loads responses of one or two channels.",
                                    juce::String (channels), {})
                             : tr ("This file could not be loaded as an impulse response.");
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::WarningIcon)
                   .withTitle (tr ("Load a cabinet impulse response"))
                   .withMessage (message)
                   .withButton (tr ("OK"))
                   .withAssociatedComponent (&window),
               nullptr);
}

void FileChoosers::chooseNamModel()
{
    grivo::ChooserRequest request;
    request.kind = grivo::ChooserKind::model;
    request.title = tr ("Load a NAM capture");
    request.patterns = "*.nam";
    open (request, [self = juce::WeakReference<FileChoosers> (this)] (const juce::File& file)
          {
              if (self != nullptr)
                  self->onNamChosen (file);
          });
}

void FileChoosers::open (grivo::ChooserRequest request, std::function<void (const juce::File&)> onChosen)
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
    chooseFile (request, [kind = request.kind, then = std::move (onChosen)] (const juce::File& file)
                {
                    if (file != juce::File() && kind != grivo::ChooserKind::state)
                        grivo::ChooserFolders::remember (kind, file);
                    if (then)
                        then (file);
                });
}

void FileChoosers::show (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
{
    close();
    overlay = std::make_unique<WindowFileChooser> (
        request, [self = juce::WeakReference<FileChoosers> (this), then = std::move (onChosen)] (const juce::File& file)
        {
            if (self != nullptr)
                self->close();
            if (then)
                then (file);
        });
    // Saving over a file asks in the window's own alert.
    overlay->askToReplace = [self = juce::WeakReference<FileChoosers> (this)] (const juce::File& file,
                                                                             std::function<void (bool)> answer)
    {
        if (self != nullptr)
            self->showAlert (WindowFileChooser::replaceQuestion (file).withAssociatedComponent (&self->window),
                             [reply = std::move (answer)] (int result) { reply (result == 1); });
    };
    window.addAndMakeVisible (*overlay);
    overlay->setTransform (juce::AffineTransform::scale (scale()));
    overlay->setBounds (designArea);
    if (window.isShowing())
        overlay->grabKeyboardFocus();
}

void FileChoosers::close()
{
    if (overlay == nullptr)
        return;
    // Gone from the window at once, deleted once the list or button that
    // answered has returned. The window keeps it meanwhile, not the message
    // queue: a queue torn down with the call still waiting (at the end of a
    // program) would delete the chooser's timers after the timer thread.
    // The keyboard goes nowhere, not to the window's first button, which the
    // framework hands it to when a focused part goes (a Return pressed as
    // the chooser closed then pressed that button: the amplifier's bypass).
    if (overlay->hasKeyboardFocus (true))
        overlay->giveAwayKeyboardFocus();
    window.removeChildComponent (overlay.get());
    retired = std::move (overlay);
    juce::MessageManager::callAsync ([self = juce::WeakReference<FileChoosers> (this)] {
        if (self != nullptr && self->overlay == nullptr)
            self->retired.reset();
    });
}

void FileChoosers::onNamChosen (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    loadChosenModel (file);
}

void FileChoosers::loadChosenModel (const juce::File& file)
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
                       .withAssociatedComponent (&window),
                   nullptr);

    onModelLoaded();
}
