// The MIDI footswitch dialog as a real window: opened by the editor of the
// standalone application only, closed with the editor.
#include "midi/MidiControl.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/editor/GrivoEditor.h"
#include "ui/dialogs/MidiSettingsView.h"
#include "app/StandaloneChrome.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace midi_dialog_window_test
{

namespace
{
// The framework's standalone wrapper, for the processors of one test.
struct ScopedStandalone
{
    ScopedStandalone() { wrapper = juce::AudioProcessor::wrapperType_Standalone; }
    ~ScopedStandalone() { wrapper = saved; }
    juce::AudioProcessor::WrapperType& wrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::AudioProcessor::WrapperType saved = wrapper;
};

std::vector<juce::DialogWindow*> midiDialogs()
{
    std::vector<juce::DialogWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (dynamic_cast<MidiSettingsView*> (dialog->getContentComponent()) != nullptr)
                found.push_back (dialog);
    return found;
}

void pump (int ms) { testsupport::pump (ms); }

// The editor shown on the desktop with its MIDI dialog opened over it; the
// dialogs open then.
std::vector<juce::DialogWindow*> openDialogOver (GrivoEditor& editor)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.showMidiSettings();
    pump (50);
    return midiDialogs();
}
} // namespace

TEST (MidiDialogWindow, PluginBuildsOpenNothing)
{
    GrivoProcessor p;
    ASSERT_EQ (p.midiControl, nullptr);
    GrivoEditor editor (p);
    editor.showMidiSettings();
    pump (50);
    EXPECT_TRUE (midiDialogs().empty());
}

TEST (MidiDialogWindow, OpensAsAModalDialogAroundTheEditor)
{
    grivo::lang::setMode (grivo::lang::english);
    ScopedStandalone standalone;
    GrivoProcessor p;
    ASSERT_NE (p.midiControl, nullptr);
    GrivoEditor editor (p);
    const auto dialogs = openDialogOver (editor);
    ASSERT_EQ (dialogs.size(), 1u);
    auto* dialog = dialogs.front();
    EXPECT_EQ (dialog->getName(), "MIDI footswitch");
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_FALSE (dialog->isResizable());
    // The window's own title bar with its close button: without a window
    // manager a system one is not there.
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_EQ (dialog->getTitleBarHeight(), standalone::titleBarHeight);
    ASSERT_NE (dialog->getCloseButton(), nullptr);
    EXPECT_TRUE (dialog->getCloseButton()->isShowing());
    EXPECT_EQ (dialog->getBackgroundColour(), col::panel);
    // In the window's look and face (a dialog on the desktop takes neither by itself).
    EXPECT_EQ (&dialog->getLookAndFeel(), &editor.getLookAndFeel());
    EXPECT_EQ (dialog->getContentComponent()->getWidth(), MidiSettingsView::width);
    EXPECT_EQ (dialog->getContentComponent()->getHeight(), MidiSettingsView::height);
    EXPECT_TRUE (editor.isShowing()); // the editor stays open behind it

    // Escape closes it, and the window deletes itself and its view.
    juce::Component::SafePointer<juce::DialogWindow> watch (dialog);
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (100);
    EXPECT_EQ (watch.getComponent(), nullptr);
}

// The dialog kept its 520 x 482 pixels whatever the window's size: taller
// than the window at its smallest scale, small beside it at scale 2. It is
// scaled as the window's pages are.
TEST (MidiDialogWindow, FollowsTheWindowsScale)
{
    grivo::lang::setMode (grivo::lang::english);
    ScopedStandalone standalone;
    GrivoProcessor p;
    for (const float scale : { 0.61f, 2.0f })
    {
        SCOPED_TRACE (scale);
        GrivoEditor editor (p);
        editor.setSize (juce::roundToInt (GrivoEditor::designWidth * scale), juce::roundToInt (GrivoEditor::designHeight * scale));
        const auto dialogs = openDialogOver (editor);
        ASSERT_EQ (dialogs.size(), 1u);
        auto* content = dialogs.front()->getContentComponent();
        const auto area = content->getScreenBounds();
        EXPECT_NEAR (static_cast<juce::Component*> (dialogs.front())->getDesktopScaleFactor(), scale, 0.01f);
        EXPECT_NEAR (area.getWidth(), MidiSettingsView::width * scale, 2.0f);
        EXPECT_NEAR (area.getHeight(), MidiSettingsView::height * scale, 2.0f);
        if (scale < 1.0f)
        {
            EXPECT_LE (area.getHeight(), editor.getHeight());
        }
        dialogs.front()->exitModalState (0);
        pump (100);
    }
}

// The standalone's "Reset to default state" deletes the editor, then the
// processor with its MIDI control, and builds both again. A dialog still
// open then would poll a controller that no longer exists: the editor
// closes it as it goes.
TEST (MidiDialogWindow, ResetToDefaultStateWithTheDialogOpenClosesIt)
{
    ScopedStandalone standalone;
    auto p = std::make_unique<GrivoProcessor>();
    auto editor = std::unique_ptr<juce::AudioProcessorEditor> (p->createEditor());
    static_cast<GrivoEditor&> (*editor).showMidiSettings();
    pump (50);
    ASSERT_EQ (midiDialogs().size(), 1u);
    juce::Component::SafePointer<juce::DialogWindow> watch (midiDialogs().front());

    editor.reset();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_TRUE (midiDialogs().empty());
    p.reset();
    p = std::make_unique<GrivoProcessor>();
    editor.reset (p->createEditor());
    pump (300); // a few of the view's 100 ms refreshes, had it survived
    EXPECT_TRUE (midiDialogs().empty());
    EXPECT_FALSE (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0);
}
} // namespace midi_dialog_window_test
