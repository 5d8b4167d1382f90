// The pedal menu as a real menu window on a (virtual) display: the slot's
// buttons open it over themselves, the item picked there becomes the slot's
// pedal, and an answer that arrives after the window closed does nothing.
#include "support/EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/ModalWindows.h"
#include "ui/StompView.h"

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
