#include "ui/dialogs/MidiSettingsView.h"

#include "midi/MidiControl.h"
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/TitleBar.h"

namespace
{
const juce::Rectangle<int> headingBounds { 20, 14, 400, 22 };

// Row i lies at rowTop + rowPitch * i; the items below the rows start where
// the ninth row would.
constexpr int rowTop = 44;
constexpr int rowPitch = 34;
constexpr int belowRows = rowTop + rowPitch * MidiControl::numActions;

const juce::Rectangle<int> nameBounds  { 20, 0, 180, 28 };
const juce::Rectangle<int> ccBounds    { 204, 0, 130, 28 };
const juce::Rectangle<int> learnBounds { 340, 2, 80, 24 };
const juce::Rectangle<int> clearBounds { 426, 2, 70, 24 };

const juce::Rectangle<int> toggleBounds { 16, belowRows + 6, 480, 26 };
const juce::Rectangle<int> helpBounds   { 20, belowRows + 38, 480, 52 };
const juce::Rectangle<int> inputsBounds { 20, belowRows + 92, 480, 20 };
const juce::Rectangle<int> lastBounds   { 20, belowRows + 114, 480, 20 };

const char* const helpText =
    "Program Change 1, 2, 3... loads your presets in name order (name them \"01 Clean\", \"02 Crunch\"... "
    "to choose the order). Click Learn, then press the footswitch (or move the expression pedal).";

// Japanese has no spaces, the only places a label breaks its lines: the help
// is broken between words and phrases ahead, each line within the label and
// as many lines as its height holds, so that no word or name ("フットスイッチ",
// 「02 Crunch」) is split and no line starts with a particle.
juce::String helpTextFor (juce::Label& label)
{
    const auto text = grivo::tr (helpText);
    if (! grivo::hasCjk (text))
        return text;
    // Three lines in the label's height: the Japanese face's line is taller
    // than the English one's, and the framework's label keeps a pixel above
    // and below. A point smaller, the help takes three lines of its width.
    label.setBorderSize ({ 0, 5, 0, 5 });
    label.setFont (uiFont (12.0f, false));
    const auto font = label.getFont();
    const auto width = (float) (helpBounds.getWidth() - label.getBorderSize().getLeftAndRight());
    return grivo::breakLines (text, font, width, (int) ((float) helpBounds.getHeight() / font.getHeight()));
}

void setTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}
} // namespace

MidiSettingsView::MidiSettingsView (MidiControl& c) : control (c)
{
    toggleButton.setButtonText (grivo::tr ("My footswitch alternates 127 / 0 (toggle type)"));
    toggleButton.setClickingTogglesState (true);

    for (int i = 0; i < MidiControl::numActions; ++i)
    {
        auto row = std::make_unique<Row>();
        row->nameLabel.setText (MidiControl::actionName (i), juce::dontSendNotification);
        row->nameLabel.setFont (uiFont (14.0f, false));
        row->ccLabel.setFont (uiFont (14.0f, true));
        row->ccLabel.setJustificationType (juce::Justification::centred);
        row->learnButton.setButtonText (grivo::tr ("Learn"));
        row->clearButton.setButtonText (grivo::tr ("Clear"));
        row->learnButton.onClick = [this, i] { learnClicked (i); };
        row->clearButton.onClick = [this, i] { clearClicked (i); };
        addAndMakeVisible (row->nameLabel);
        addAndMakeVisible (row->ccLabel);
        addAndMakeVisible (row->learnButton);
        addAndMakeVisible (row->clearButton);
        rows.push_back (std::move (row));
    }

    toggleButton.setToggleState (control.toggleMode, juce::dontSendNotification);
    toggleButton.onClick = [this]
    {
        control.toggleMode = toggleButton.getToggleState();
        control.save();
    };
    addAndMakeVisible (toggleButton);

    helpLabel.setFont (uiFont (13.0f, false));
    helpLabel.setText (helpTextFor (helpLabel), juce::dontSendNotification);
    helpLabel.setColour (juce::Label::textColourId, col::mute);
    helpLabel.setJustificationType (juce::Justification::topLeft);

    for (auto* label : { &helpLabel, &inputsLabel, &lastLabel })
        addAndMakeVisible (*label);
    for (auto* label : { &inputsLabel, &lastLabel })
    {
        label->setFont (uiFont (13.0f, false));
        label->setColour (juce::Label::textColourId, col::mute);
    }

    setSize (width, height);
    refresh();
    startTimer (100);
}

MidiSettingsView::~MidiSettingsView()
{
    stopTimer();
}

void MidiSettingsView::paint (juce::Graphics& g)
{
    g.fillAll (col::panel);
    g.setColour (col::ink);
    g.setFont (uiFont (15.0f, true));
    g.drawText (grivo::tr ("Footswitch actions (MIDI CC)"), headingBounds,
                juce::Justification::centredLeft, true);
}

void MidiSettingsView::resized()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = rowTop + rowPitch * (int) i;
        auto& row = *rows[i];
        row.nameLabel.setBounds (nameBounds.translated (0, y));
        row.ccLabel.setBounds (ccBounds.translated (0, y));
        row.learnButton.setBounds (learnBounds.translated (0, y));
        row.clearButton.setBounds (clearBounds.translated (0, y));
    }
    toggleButton.setBounds (toggleBounds);
    helpLabel.setBounds (helpBounds);
    inputsLabel.setBounds (inputsBounds);
    lastLabel.setBounds (lastBounds);
}

void MidiSettingsView::timerCallback()
{
    refresh();
}

void MidiSettingsView::refresh()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        if (control.learnIndex == (int) i)
        {
            row.ccLabel.setText (grivo::tr ("press a switch..."), juce::dontSendNotification);
            row.ccLabel.setColour (juce::Label::textColourId, col::lamp);
            setTextIfChanged (row.learnButton, grivo::tr ("Cancel"));
        }
        else
        {
            const int number = control.cc[i];
            row.ccLabel.setText (number < 0 ? juce::String ("-") : "CC " + juce::String (number),
                                 juce::dontSendNotification);
            row.ccLabel.setColour (juce::Label::textColourId, col::ink);
            setTextIfChanged (row.learnButton, grivo::tr ("Learn"));
        }
    }

    const auto inputs = control.inputNames.isEmpty() ? grivo::tr ("none found (plug in your controller)")
                                                     : control.inputNames.joinIntoString (", ");
    inputsLabel.setText (grivo::trf ("MIDI inputs: %1", inputs, {}), juce::dontSendNotification);

    const auto last = control.lastMessage.isEmpty() ? juce::String ("-") : control.lastMessage;
    lastLabel.setText (grivo::trf ("Last message: %1", last, {}), juce::dontSendNotification);
}

void MidiSettingsView::learnClicked (int action)
{
    control.learnIndex = control.learnIndex == action ? -1 : action;
    refresh();
}

void MidiSettingsView::clearClicked (int action)
{
    control.cc[(size_t) action] = -1;
    control.save();
    refresh();
}

juce::DialogWindow* MidiSettingsView::launch (MidiControl& control, juce::Component& centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = grivo::tr ("MIDI footswitch");
    options.dialogBackgroundColour = col::panel;
    options.content.setOwned (new MidiSettingsView (control));
    options.componentToCentreAround = &centreAround;
    options.escapeKeyTriggersCloseButton = true;
    // The window's own title bar, as the audio settings have it: without a
    // window manager a system title bar is not there at all, nor its close
    // button.
    options.useNativeTitleBar = false;
    options.resizable = false;
    auto* dialog = options.launchAsync();
    // A dialog on the desktop takes no look-and-feel from the window it is
    // centred on: the window's look and face (with its Japanese glyphs),
    // which draws the title bar and its close button.
    if (dialog != nullptr)
    {
        dialog->setLookAndFeel (&centreAround.getLookAndFeel());
        dialog->setTitleBarHeight (standalone::titleBarHeight);
        dialog->setContentComponentSize (width, height);
    }
    return dialog;
}
