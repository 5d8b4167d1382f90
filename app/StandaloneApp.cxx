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
#include "ui/look/AmpLookAndFeel.h"
#include "app/AudioSettingsView.h"
#include "app/StandaloneChrome.h"
#include "app/StateFiles.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneWindow : public juce::DocumentWindow,
                         private standalone::OptionsTarget
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::DocumentWindow (title, background, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        setConstrainer (&decoratorConstrainer);
        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

        optionsButton.setButtonText (grivo::tr ("Options"));
        optionsButton.setTriggeredOnMouseDown (true);
        optionsButton.onClick = [this] { showOptions(); };
        Component::addAndMakeVisible (optionsButton);

        pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                       juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                                       false);
        files = std::make_unique<standalone::StateFiles> (pluginHolder->settings.get());
        // Heard once: the framework opens the device before the window is
        // there and keeps no word of why it could not.
        deviceProblemAtStart = standalone::deviceProblem (pluginHolder->deviceManager, true);
        updateContent();

        // Where the window was, within the screen that holds it now.
        const auto area = [this]() -> juce::Rectangle<int>
        {
            const auto width = getWidth(), height = getHeight();
            const auto& displays = juce::Desktop::getInstance().getDisplays();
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

        if (auto* processor = pluginHolder->processor.get())
            if (auto* editor = processor->getActiveEditor())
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
        dropContent();
        pluginHolder = nullptr;
    }

    void closeButtonPressed() override
    {
        pluginHolder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        placeOptions();
    }

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

private:
    // The chrome follows the editor's scale: the title bar, the Options
    // button and its menu grow with the window as its other parts do.
    float chromeScale() const { return content != nullptr ? content->scale() : 1.0f; }

    void placeOptions()
    {
        optionsButton.setTransform (juce::AffineTransform::scale (chromeScale()));
        optionsButton.setBounds (standalone::optionsBounds);
    }

    // The state choosers and the questions open over the editor, in the
    // window's own chooser and look.
    juce::Component& dialogOwner() override
    {
        if (content != nullptr)
            if (auto* editor = content->getEditor())
                return *editor;
        return *this;
    }

    // A new scale gives the title bar its height; the window grows or
    // shrinks by as much, so that the content keeps its size.
    void fitTitleBar()
    {
        const auto height = juce::roundToInt ((float) standalone::titleBarHeight * chromeScale());
        if (height == getTitleBarHeight() || content == nullptr)
            return;
        setTitleBarHeight (height);
        setContentComponentSize (content->getWidth(), content->getHeight());
        placeOptions();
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
        dropContent();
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

    void showOptions() { showWindowMenu (standalone::optionsMenu (*this, *this), optionsButton); }

    class MainContent;
    void updateContent();

    void dropContent()
    {
        content = nullptr;
        decoratorConstrainer.content = nullptr;
        clearContentComponent();
    }

    //==========================================================================
    // The editor with the feedback bar above it while the input is muted.
    class MainContent : public juce::Component,
                        private juce::ComponentListener
    {
    public:
        explicit MainContent (StandaloneWindow& window)
            : owner (window),
              notice ([this] { owner.showAudioSettings(); }),
              editor (owner.pluginHolder->processor->hasEditor()
                          ? owner.pluginHolder->processor->createEditorIfNeeded()
                          : new juce::GenericAudioProcessorEditor (*owner.pluginHolder->processor))
        {
            if (editor != nullptr)
            {
                editor->addComponentListener (this);
                componentMovedOrResized (*editor, false, true);
                addAndMakeVisible (editor.get());
            }
            addChildComponent (notice);
            notice.onShownChanged = [this] (bool shown) { inputMutedChanged (shown); };
            if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
                notice.follow (owner.pluginHolder->getMuteInputValue());
            notice.followDevices (owner.pluginHolder->deviceManager, owner.deviceProblemAtStart);
            inputMutedChanged (notice.isVisible());
        }

        ~MainContent() override
        {
            if (editor != nullptr)
            {
                editor->removeComponentListener (this);
                owner.pluginHolder->processor->editorBeingDeleted (editor.get());
                editor = nullptr;
            }
        }

        float scale() const { return editor != nullptr ? standalone::windowScale (editor->getWidth()) : 1.0f; }
        int noticeHeight() const { return showNotice ? juce::roundToInt ((float) standalone::noticeHeight * scale()) : 0; }
        juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

        void resized() override
        {
            auto r = getLocalBounds();
            if (showNotice)
            {
                const auto bar = r.removeFromTop (noticeHeight());
                notice.place (bar.getWidth(), scale());
            }
            if (editor != nullptr)
            {
                const auto at = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
                if (preventResizingEditor)
                    editor->setTopLeftPosition (at.roundToInt());
                else
                    editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (at).toNearestInt());
            }
        }

        juce::ComponentBoundsConstrainer* getEditorConstrainer() const
        {
            return editor != nullptr ? editor->getConstrainer() : nullptr;
        }

        juce::BorderSize<int> computeBorder() const
        {
            juce::BorderSize<int> frame;
            if (auto* peer = owner.getPeer())
                if (const auto size = peer->getFrameSizeIfPresent())
                    frame = *size;
            return frame.addedTo (owner.getContentComponentBorder()).addedTo (juce::BorderSize<int> { noticeHeight(), 0, 0, 0 });
        }

    private:
        void inputMutedChanged (bool muted)
        {
            showNotice = muted;
            if (editor != nullptr)
            {
                const auto area = editorArea();
                setSize (area.getWidth(), area.getHeight() + noticeHeight());
            }
        }

        void componentMovedOrResized (juce::Component&, bool, bool) override
        {
            const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);
            if (editor != nullptr)
            {
                const auto area = editorArea();
                setSize (area.getWidth(), area.getHeight() + noticeHeight());
                resized();
            }
            owner.placeOptions();
            owner.fitTitleBar();
        }

        juce::Rectangle<int> editorArea() const
        {
            return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
        }

        StandaloneWindow& owner;
        standalone::FeedbackNotice notice;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool showNotice = false;
        bool preventResizingEditor = false;
    };

    // Sizes the window so that the editor, which may constrain itself, gets
    // a size it accepts (the framework's constrainer, with the bar's height).
    struct DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override
        {
            auto* decorated = content != nullptr ? content->getEditorConstrainer() : nullptr;
            if (decorated == nullptr)
            {
                ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                         stretchingBottom, stretchingRight);
                return;
            }
            const auto border = content->computeBorder();
            const auto requested = bounds;
            border.subtractFrom (bounds);
            decorated->checkBounds (bounds, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft,
                                    stretchingBottom, stretchingRight);
            border.addTo (bounds);
            bounds = bounds.withPosition (requested.getPosition());
            if (stretchingTop && ! stretchingBottom)
                bounds = bounds.withBottomY (previous.getBottom());
            if (! stretchingTop && stretchingBottom)
                bounds = bounds.withY (previous.getY());
            if (stretchingLeft && ! stretchingRight)
                bounds = bounds.withRightX (previous.getRight());
            if (! stretchingLeft && stretchingRight)
                bounds = bounds.withX (previous.getX());
        }

        MainContent* content = nullptr;
    };

    standalone::ChromeButton optionsButton;
    std::unique_ptr<standalone::StateFiles> files;
    juce::String deviceProblemAtStart;
    juce::Component::SafePointer<juce::DialogWindow> audioSettings;
    DecoratorConstrainer decoratorConstrainer;
    MainContent* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

void StandaloneWindow::updateContent()
{
    content = new MainContent (*this);
    decoratorConstrainer.content = content;
    setContentOwned (content, true);
    // The title bar and the Options button in the window's look and face (in
    // Japanese its glyphs): the editor's look-and-feel, which the editor
    // takes back from the window when it goes.
    if (auto* editor = content->getEditor())
        setLookAndFeel (&editor->getLookAndFeel());
    // In the language of the editor just made (a reset after a change of
    // language opens it in the new one).
    optionsButton.setButtonText (grivo::tr ("Options"));
    placeOptions();
    fitTitleBar();
}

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
