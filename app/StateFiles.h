#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// "Save current state..." and "Load a saved state..." of the standalone
// application's Options menu. The state is written through the project's
// writer, so a failed write (a full disk, a folder that has gone) leaves the
// old file whole and the player is told in an alert of the window's look;
// the framework's wrapper wrote it with a call that ignores whether its
// temporary file was written, and told nobody. A state file is read as the
// other outside files are: only a regular file, only up to a cap; a file
// that is no state is refused with a word, and is not remembered.
namespace standalone
{
class StateFiles
{
public:
    // `settings` (may be null) keeps the last state file between runs.
    explicit StateFiles (juce::PropertySet* settings);
    ~StateFiles();

    // Asks for a file and saves or loads there; a failure is shown over
    // `window`, whose look the alert takes. The window's editor asks in the
    // window's own chooser; another window in the framework's.
    void askToSave (juce::AudioProcessor& processor, juce::Component& window);
    void askToLoad (juce::AudioProcessor& processor, juce::Component& window);

    // The same without asking.
    static juce::Result save (juce::AudioProcessor& processor, const juce::File& file, juce::Component& window);
    static juce::Result load (juce::AudioProcessor& processor, const juce::File& file, juce::Component& window);

    // The file the chooser proposes: the last one saved or loaded, else one
    // in the user's home folder named after the current preset, or after
    // the program when no preset is loaded.
    juce::File proposedFile (const juce::AudioProcessor& processor) const;
    static constexpr const char* defaultName = "GRIVO state.dat";
    static constexpr const char* extension = ".dat";

    // A test's stand-in for the chooser (nullptr restores it): given whether
    // it saves and the proposed file, answers the file picked, or File() for
    // a cancel.
    using Chooser = std::function<juce::File (bool saving, const juce::File& proposed)>;
    static void setChooserForTests (Chooser chooser);

private:
    void ask (bool saving, juce::AudioProcessor& processor, juce::Component& window);
    // Keeps a file that was saved or loaded: proposed by the next chooser,
    // and its folder the state choosers' own.
    void remember (const juce::File& file);

    juce::PropertySet* settings;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace standalone
