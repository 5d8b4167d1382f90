// The standalone application: the framework's standalone wrapper, except that
// its properties file is checked before the framework reads it. The framework
// parses that file, and the audio set-up held in it, with no guard: a deeply
// nested one crashed the application at every start. A file the guarded
// reader refuses is moved aside (GRIVO.settings.refused) and the application
// starts with its defaults.
//
// Its window is the framework's standalone window (StandaloneFilterWindow)
// with the chrome it adds in the window's look, words and scale: the title
// bar, the Options button and its menu, the bar that says the input is muted
// against a feedback loop, and the audio settings, which the framework draws
// in its own look, in English and at a fixed size. The menu holds the
// framework's items; its state files go through the project's writer and
// reader, and a reset asks first. The bar also says when no audio device is
// open, which the framework's window let pass in silence.
#include "files/UserFiles.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/editor/GrivoEditor.h"
#include "ui/look/AmpLookAndFeel.h"
#include "app/AudioSettingsView.h"
#include "app/EditorWindow.h"
#include "app/StandaloneChrome.h"
#include "app/StateFiles.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneWindow : public standalone::EditorWindow,
                         private standalone::OptionsTarget
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : standalone::EditorWindow (title, background, true)
    {
        optionsButton.setButtonText (grivo::tr ("Options"));

        pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                       juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                                       false);
        files = std::make_unique<standalone::StateFiles> (pluginHolder->settings.get());
        // Heard once: the framework opens the device before the window is
        // there and keeps no word of why it could not.
        deviceProblemAtStart = standalone::deviceProblem (pluginHolder->deviceManager, true);
        updateContent();

        // Where the window was, within the screen that holds it now, and no
        // larger than that screen.
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        if (const auto* primary = displays.getPrimaryDisplay())
            if (auto* shown = getWindowContent(); shown != nullptr && shown->getEditor() != nullptr)
                if (const auto room = editorRoom (primary->userArea.getTopLeft());
                    room.x > 0 && (shown->getEditor()->getWidth() > room.x || shown->getEditor()->getHeight() > room.y))
                    shown->setEditorSize (room);
        const auto area = [this, &displays]() -> juce::Rectangle<int>
        {
            const auto width = getWidth(), height = getHeight();
            if (auto* props = pluginHolder->settings.get())
            {
                constexpr int none = -100;
                const auto x = props->getIntValue ("windowX", none), y = props->getIntValue ("windowY", none);
                if (x != none && y != none)
                {
                    const auto limits = displays.getDisplayForRect ({ x, y, width, height })->userArea;
                    return { juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - width), x),
                             juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - height), y),
                             width, height };
                }
            }
            const auto screen = displays.getPrimaryDisplay()->userArea;
            return { screen.getCentreX() - width / 2, screen.getCentreY() - height / 2, width, height };
        }();
        setBoundsConstrained (area);

        if (auto* shown = getWindowContent())
            if (auto* editor = shown->getEditor())
                setResizable (editor->isResizable(), false);
    }

    ~StandaloneWindow() override
    {
        if (auto* props = pluginHolder->settings.get())
        {
            props->setValue ("windowX", getX());
            props->setValue ("windowY", getY());
        }
        // The dialog works on the holder's devices: it goes first.
        delete audioSettings.getComponent();
        pluginHolder->stopPlaying();
        setWindowContent (nullptr);
        pluginHolder = nullptr;
    }

    void closeButtonPressed() override
    {
        pluginHolder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

private:
    // The state choosers and the questions open over the editor, in the
    // window's own chooser and look.
    juce::Component& dialogOwner() override
    {
        if (auto* shown = getWindowContent())
            if (auto* editor = shown->getEditor())
                return *editor;
        return *this;
    }

    // The framework's audio settings, in the window's look, language and
    // scale, with the same channels and the same input-mute switch.
    void showAudioSettings() override
    {
        if (audioSettings != nullptr)
        {
            audioSettings->toFront (true);
            return;
        }
        auto& processor = *pluginHolder->processor;
        int inputs = 0, outputs = 0;
        if (auto* bus = processor.getBus (true, 0))
            inputs = juce::jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = processor.getBus (false, 0))
            outputs = juce::jmax (0, bus->getDefaultLayout().size());
        auto* mute = pluginHolder->getProcessorHasPotentialFeedbackLoop() ? &pluginHolder->getMuteInputValue() : nullptr;
        audioSettings = AudioSettingsView::launch (pluginHolder->deviceManager, inputs, outputs, mute, *this, chromeScale());
    }

    juce::AudioProcessor& processor() override { return *pluginHolder->processor; }
    standalone::StateFiles& stateFiles() override { return *files; }

    void resetToDefaultState() override
    {
        pluginHolder->stopPlaying();
        setWindowContent (nullptr);
        pluginHolder->deletePlugin();
        if (auto* props = pluginHolder->settings.get())
            props->removeValue ("filterState");
        pluginHolder->createPlugin();
        // The reason in the language the new window opens in; a reason of
        // the framework's own, which only the start-up heard, stays.
        if (deviceProblemAtStart.isNotEmpty())
            if (const auto now = standalone::deviceProblem (pluginHolder->deviceManager, false);
                now != grivo::tr ("no device is chosen"))
                deviceProblemAtStart = now;
        updateContent();
        pluginHolder->startPlaying();
    }

    void optionsClicked() override { showWindowMenu (standalone::optionsMenu (*this, *this), optionsButton); }

    void updateContent()
    {
        auto next = std::make_unique<standalone::WindowContent> (*pluginHolder->processor, [this] { showAudioSettings(); });
        if (pluginHolder->getProcessorHasPotentialFeedbackLoop())
            next->notice.follow (pluginHolder->getMuteInputValue());
        next->notice.followDevices (pluginHolder->deviceManager, deviceProblemAtStart);
        // Auto Gain has something to measure only while a device plays.
        if (auto* grivo = dynamic_cast<GrivoEditor*> (next->getEditor()))
            grivo->autoGainActions.audioRuns = [&devices = pluginHolder->deviceManager]
            {
                auto* device = devices.getCurrentAudioDevice();
                return device != nullptr && device->isOpen() && device->isPlaying();
            };
        setWindowContent (std::move (next));
        // In the language of the editor just made (a reset after a change of
        // language opens it in the new one).
        optionsButton.setButtonText (grivo::tr ("Options"));
    }

    std::unique_ptr<standalone::StateFiles> files;
    juce::String deviceProblemAtStart;
    juce::Component::SafePointer<juce::DialogWindow> audioSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

class GrivoStandaloneApp : public juce::JUCEApplication
{
public:
    GrivoStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif

        const auto file = options.getDefaultFile();
        if (! grivo::isReadableStandaloneSettings (file))
        {
            const auto aside = file.getSiblingFile (file.getFileName() + ".refused");
            aside.deleteFile();
            if (! file.moveFileTo (aside))
                file.deleteFile();
        }
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The window's edge (its border shows the background) in the
        // window's line colour, not the framework's slate.
        mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(), col::line, appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new GrivoStandaloneApp(); }
