#include "app/AudioSettingsView.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "app/StandaloneChrome.h"
#include "ui/look/AmpLookAndFeel.h"

namespace
{
// The words the framework's selector shows (it looks each one up as it
// builds a control), and those of the switch above it.
const char* const frameworkKeys[] = {
    "Audio device type:", "Output:", "Input:", "Device:", "Test", "Plays a test tone", "Sample rate:",
    "Audio buffer size:", "Active output channels:", "Active input channels:", "(no audio output channels found)",
    "(no audio input channels found)", "Control Panel", "Opens the device's own control panel", "Reset Device",
    "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
    "Active MIDI inputs:", "MIDI Output:", "No MIDI inputs available", "none", "Show advanced settings...",
    "Error when trying to open audio device!",
};

juce::String quoted (const juce::String& text) { return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\""; }

// Lists, ticks and fields of the window: the framework draws its channel
// and MIDI lists in its own slate blue unless the look says otherwise.
class DialogLook : public AmpLookAndFeel
{
public:
    DialogLook()
    {
        useWindowColours();
        const juce::Colour field { 0xff29282c }, outline { 0xff47454b };
        const std::pair<int, juce::Colour> palette[] {
            { juce::ResizableWindow::backgroundColourId, col::panel },
            { juce::ListBox::backgroundColourId, field },
            { juce::ListBox::outlineColourId, outline },
            { juce::ListBox::textColourId, col::ink },
            { juce::TextEditor::highlightColourId, col::lamp.withAlpha ((juce::uint8) 0xcc) },
            { juce::ToggleButton::textColourId, col::ink },
            { juce::ToggleButton::tickColourId, col::ink },
            { juce::ToggleButton::tickDisabledColourId, col::mute },
            { juce::ScrollBar::thumbColourId, col::mute },
            { juce::TextButton::buttonOnColourId, col::lamp },
            { juce::TextButton::textColourOnId, col::ink },
        };
        for (const auto& [id, colour] : palette)
            setColour (id, colour);
    }

    // The input's level beside its box, as segments in the window's ink
    // with the lamp's red at the top, on a box of its lists.
    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override
    {
        const auto box = juce::Rectangle<float> ((float) width, (float) height);
        g.setColour (juce::Colour (0xff29282c));
        g.fillRoundedRectangle (box, 3.0f);
        constexpr int segments = 8;
        const auto inner = box.reduced (3.0f);
        const auto step = inner.getWidth() / (float) segments;
        for (int i = 0; i < segments; ++i)
        {
            const bool lit = level * (float) segments > (float) i;
            const auto colour = i == segments - 1 ? col::lamp : col::ink;
            g.setColour (lit ? colour : col::line);
            g.fillRect (juce::Rectangle<float> (inner.getX() + (float) i * step, inner.getY(), step - 2.0f, inner.getHeight()));
        }
    }
};

// The dialog on the desktop: a window of its own takes nothing from the
// window it is shown over, so it is given the window's scale, look and title
// bar here. The title bar is the look's, not the system's, at the same
// height in design units as the main window's.
class AudioSettingsWindow : public juce::DialogWindow
{
public:
    AudioSettingsWindow (AudioSettingsView* view, float scale, bool onDesktop)
        : juce::DialogWindow (grivo::tr ("Audio/MIDI Settings"), col::panel, true, onDesktop, scale),
          look (AudioSettingsView::sharedLook())
    {
        setLookAndFeel (look.get());
        setUsingNativeTitleBar (false);
        setTitleBarHeight (standalone::titleBarHeight);
        setContentOwned (view, true);
        setResizable (false, false);
    }

    ~AudioSettingsWindow() override
    {
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    void closeButtonPressed() override { setVisible (false); }

private:
    std::shared_ptr<juce::LookAndFeel> look;
};
} // namespace

// While a view lives, the framework's translation of these words is the
// window's: the mappings of the process before it come back when it goes.
struct AudioSettingsView::Words
{
    Words()
    {
        juce::String text;
        for (const char* key : frameworkKeys)
            if (const auto shown = grivo::tr (key); shown != key)
                text << quoted (key) << " = " << quoted (shown) << "\n";
        if (text.isEmpty())
            return;
        if (auto* current = juce::LocalisedStrings::getCurrentMappings())
            saved = std::make_unique<juce::LocalisedStrings> (*current);
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (text, false));
        installed = true;
    }

    ~Words()
    {
        if (installed)
            juce::LocalisedStrings::setCurrentMappings (saved.release());
    }

    std::unique_ptr<juce::LocalisedStrings> saved;
    bool installed = false;
};

std::shared_ptr<juce::LookAndFeel> AudioSettingsView::sharedLook()
{
    static std::weak_ptr<juce::LookAndFeel> shared;
    auto look = shared.lock();
    if (look == nullptr)
    {
        look = std::make_shared<DialogLook>();
        shared = look;
    }
    return look;
}

AudioSettingsView::AudioSettingsView (juce::AudioDeviceManager& deviceManager, int maxInputs, int maxOutputs,
                                      juce::Value* muteInput)
    : words (std::make_unique<Words>()),
      look (sharedLook()),
      selector (deviceManager, 0, maxInputs, 0, maxOutputs, true, false, true, false),
      devices (deviceManager),
      hasMute (muteInput != nullptr)
{
    setOpaque (true);
    setLookAndFeel (look.get());
    addAndMakeVisible (selector);
    if (hasMute)
    {
        muteButton.setClickingTogglesState (true);
        // The switch says which state it is in, not only what it does.
        muteButton.onStateChange = [this]
        {
            const auto text = grivo::tr (muteButton.getToggleState() ? "Audio input is muted" : "Audio input is on");
            if (text != muteButton.getButtonText())
                muteButton.setButtonText (text);
        };
        muteButton.getToggleStateValue().referTo (*muteInput);
        muteButton.onStateChange();
        muteLabel.setText (grivo::tr ("Feedback Loop:"), juce::dontSendNotification);
        muteLabel.attachToComponent (&muteButton, true);
        addAndMakeVisible (muteButton);
        addAndMakeVisible (muteLabel);
    }
    setSize (width, 550);
    fitToSelector();
    // Heard after the selector has built its controls again for the change
    // (the words go in once every listener has had its say).
    devices.addChangeListener (this);
    translateBufferSizes();
}

AudioSettingsView::~AudioSettingsView()
{
    devices.removeChangeListener (this);
    cancelPendingUpdate();
    setLookAndFeel (nullptr);
}

void AudioSettingsView::translateBufferSizes()
{
    std::function<void (juce::Component&)> visit = [&visit] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                // The box knows its choice by its text: asked before the texts change.
                const auto selected = box->getSelectedId();
                bool changed = false;
                for (int i = 0; i < box->getNumItems(); ++i)
                {
                    // "256 samples (5.3 ms)": the count and the time, as the
                    // framework gives them.
                    const auto text = box->getItemText (i);
                    if (! text.matchesWildcard ("* samples (* ms)", false))
                        continue;
                    const auto count = text.upToFirstOccurrenceOf (" ", false, false);
                    const auto ms = text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (" ", false, false);
                    if (! count.containsOnly ("0123456789") || ! ms.containsOnly ("0123456789."))
                        continue;
                    const auto shown = grivo::trf ("%1 samples (%2 ms)", count, ms);
                    if (shown != text)
                    {
                        box->changeItemText (box->getItemId (i), shown);
                        changed = true;
                    }
                }
                if (changed && selected != 0)
                    box->setSelectedId (selected, juce::dontSendNotification);
            }
            visit (*child);
        }
    };
    visit (selector);
}

void AudioSettingsView::paint (juce::Graphics& g) { g.fillAll (col::panel); }

void AudioSettingsView::resized()
{
    const juce::ScopedValueSetter<bool> scope (laying, true);
    auto r = getLocalBounds();
    if (hasMute)
    {
        const auto item = selector.getItemHeight();
        const auto gap = item / 2;
        const auto row = r.removeFromTop (item);
        muteButton.setBounds (row.proportionOfWidth (0.35f), gap, row.proportionOfWidth (0.6f), item);
        r.removeFromTop (gap);
    }
    selector.setBounds (r);
}

void AudioSettingsView::childBoundsChanged (juce::Component* child)
{
    // The selector sets its own height as its controls come and go.
    if (! laying && child == &selector)
        fitToSelector();
}

void AudioSettingsView::fitToSelector()
{
    const auto item = selector.getItemHeight();
    setSize (width, selector.getHeight() + (hasMute ? item + item / 2 : 0));
}

juce::DialogWindow* AudioSettingsView::launch (juce::AudioDeviceManager& devices, int maxInputs, int maxOutputs,
                                               juce::Value* muteInput, juce::Component& window, float scale)
{
    auto* dialog = createDialog (devices, maxInputs, maxOutputs, muteInput, scale, true).release();
    dialog->centreAroundComponent (&window, dialog->getWidth(), dialog->getHeight());
    dialog->setVisible (true);
    dialog->enterModalState (true, nullptr, true);
    return dialog;
}

std::unique_ptr<juce::DialogWindow> AudioSettingsView::createDialog (juce::AudioDeviceManager& devices, int maxInputs,
                                                                    int maxOutputs, juce::Value* muteInput, float scale,
                                                                    bool onDesktop)
{
    return std::make_unique<AudioSettingsWindow> (new AudioSettingsView (devices, maxInputs, maxOutputs, muteInput), scale,
                                                  onDesktop);
}
