// The pedal menu as a real menu window on a (virtual) display: the slot's
// buttons open it over themselves, the item picked there becomes the slot's
// pedal, and an answer that arrives after the window closed does nothing.
// And a pedal dragged with the mouse onto another slot.
#include "support/EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/ModalWindows.h"
#include "ui/pages/StompView.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace stomp_menu_test
{

using namespace testsupport;

class StompMenuTest : public EditorTest
{
protected:
    void TearDown() override
    {
        closeAllModal();
        EditorTest::TearDown();
    }

    StompView& openStompPage()
    {
        auto& e = open();
        e.addToDesktop (0);
        e.setVisible (true);
        e.stompButton.setToggleState (true, juce::dontSendNotification);
        e.showPage (0);
        pump (100);
        return *e.stompView;
    }

    // The open menu window, found as the topmost modal component.
    static juce::Component* openMenu()
    {
        for (int waited = 0; waited < 2000; waited += 20)
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                return modal;
            pump (20);
        }
        return nullptr;
    }
};

TEST_F (StompMenuTest, ThePickedPedalArrivesWithItsDefaultsAndTheTypeLast)
{
    auto& page = openStompPage();
    auto& slot = *page.slots[1];
    ASSERT_TRUE (slot.addButton.isShowing());
    GestureRecorder recorder (*processor);

    slot.addButton.triggerClick();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // Over the button that opened it.
    const auto buttonArea = slot.addButton.getScreenBounds();
    const auto menuArea = menu->getScreenBounds();
    EXPECT_NEAR (menuArea.getX(), buttonArea.getX(), 12) << menuArea.toString() << " / " << buttonArea.toString();
    EXPECT_TRUE (std::abs (menuArea.getY() - buttonArea.getBottom()) < 12 || std::abs (menuArea.getBottom() - buttonArea.getY()) < 12)
        << menuArea.toString() << " / " << buttonArea.toString();

    answer (*menu, 7);
    EXPECT_EQ (raw ("slot2.type"), 7.0f);
    EXPECT_EQ (raw ("slot2.k1"), 4.0f);
    EXPECT_EQ (raw ("slot2.on"), 1.0f);
    ASSERT_FALSE (recorder.events.empty());
    EXPECT_EQ (recorder.events.back().id, "slot2.type");
    EXPECT_TRUE (recorder.oneGesture ("slot2.type"));
    EXPECT_EQ (slot.nameButton.pedalName, "Gold Horse");
    EXPECT_TRUE (slot.nameButton.isShowing());

    // The name opens the menu again; removing keeps the knob values.
    setRaw ("slot2.k1", 8.0f);
    slot.nameButton.triggerClick();
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    answer (*menu, SlotView::removeItemId);
    EXPECT_EQ (raw ("slot2.type"), 0.0f);
    EXPECT_EQ (raw ("slot2.k1"), 8.0f);
    EXPECT_TRUE (slot.addButton.isShowing());
}

TEST_F (StompMenuTest, AnAnswerAfterTheWindowClosedDoesNothing)
{
    auto& page = openStompPage();
    page.slots[0]->addButton.triggerClick();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    juce::Component::SafePointer<juce::Component> safeMenu (menu);

    editor.reset();
    pump (50);
    if (safeMenu != nullptr)
        answer (*safeMenu, 7);
    EXPECT_EQ (raw ("slot1.type"), 0.0f);
    EXPECT_EQ (raw ("slot1.k1"), 5.0f);
}

// A real drag with the mouse through the window: press on the pedal of slot
// 1, move onto slot 3, release.
TEST_F (StompMenuTest, DraggingAPedalOntoAnotherSlotSwapsThem)
{
    auto& page = openStompPage();
    setRaw ("slot1.k1", 2.5f);
    setRaw ("slot1.type", 7.0f);
    setRaw ("slot3.type", 8.0f);
    setRaw ("slot3.k1", 9.0f);
    pump (50);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& from = *page.slots[0];
    auto& to = *page.slots[2];
    const auto start = editor->getLocalPoint (&from, from.faceBounds.getCentre());
    const auto end = editor->getLocalPoint (&to, to.faceBounds.getCentre());
    auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        pump (30);
    };
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    send (start, {});
    send (start, down);
    for (int i = 1; i <= 10; ++i)
        send (start + (end - start) * ((float) i / 10.0f), down);
    EXPECT_TRUE (from.dragStarted);
    EXPECT_TRUE (to.dragOver);
    send (end, {});
    pump (100);

    EXPECT_EQ (raw ("slot3.type"), 7.0f);
    EXPECT_EQ (raw ("slot3.k1"), 2.5f);
    EXPECT_EQ (raw ("slot1.type"), 8.0f);
    EXPECT_EQ (raw ("slot1.k1"), 9.0f);
    EXPECT_FALSE (to.dragOver);
}
} // namespace stomp_menu_test
