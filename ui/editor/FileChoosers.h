#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dialogs/WindowFileChooser.h"
#include "ui/editor/WindowSeams.h"

#include <functional>
#include <memory>

class GrivoProcessor;

// The window's file choosing: the capture and response choosers and what
// they do with the chosen file, every other chooser of the window (the
// standalone application's state files) through `open`, and the chooser on
// show over the window. At most one chooser is open; what a chooser answers
// after the window has gone does nothing.
class FileChoosers
{
public:
    // Asks for a file and hands on the answer: the window's seam, which
    // production points at `show` and tests answer at once.
    using ChooseFile = std::function<void (const grivo::ChooserRequest&, std::function<void (const juce::File&)>)>;

    // `window` is laid out in `designArea` and scaled as a whole; a chooser
    // covers it. `onResponseLoaded` and `onModelLoaded` run after a chosen
    // file was loaded (or, for a model, tried).
    FileChoosers (GrivoProcessor& processor, juce::Component& window, juce::Rectangle<int> designArea,
                  const grivo::ShowAlert& showAlert, const ChooseFile& chooseFile,
                  std::function<void()> onResponseLoaded, std::function<void()> onModelLoaded);
    ~FileChoosers();

    void chooseImpulseResponse();
    void chooseNamModel();

    // What the capture and response choosers do with their answer (an empty
    // file when cancelled).
    void onIrChosen (const juce::File& file);
    void onNamChosen (const juce::File& file);
    // Loads a chosen model file (which may have gone since it was chosen)
    // and shows what went wrong in an alert.
    void loadChosenModel (const juce::File& file);

    // Asks for a file of a kind through the seam, starting where the current
    // or last file of that kind came from when the request names no folder;
    // the chosen file's folder is kept for the kind. `onChosen` gets the
    // file, or an empty one when cancelled.
    void open (grivo::ChooserRequest request, std::function<void (const juce::File&)> onChosen);
    // The window's own chooser over the whole window, replacing any open one.
    void show (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen);
    // The chooser on show over the window, if any.
    WindowFileChooser* shown() const { return overlay.get(); }

private:
    void close();
    float scale() const { return (float) window.getWidth() / (float) designArea.getWidth(); }

    GrivoProcessor& processor;
    juce::Component& window;
    juce::Rectangle<int> designArea;
    const grivo::ShowAlert& showAlert;
    const ChooseFile& chooseFile;
    std::function<void()> onResponseLoaded, onModelLoaded;
    std::unique_ptr<WindowFileChooser> overlay;
    std::unique_ptr<WindowFileChooser> retired;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileChoosers)
};
