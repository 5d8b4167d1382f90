/*
 * Drives a StompView on a live GrivoProcessor and compares the page with the processor's
 * parameters and the stompSlots property of its state tree. A test sets state through setRaw or
 * configure, builds the page, acts on it through its buttons or methods, and reads back
 * parameters, bounds or pixels. Slots count from 1 in parameter IDs but from 0 in page.slots and
 * swapSlots, so slots[2] is slot3. Several tests call timerCallback() themselves so that the page
 * catches up with changed state without waiting. The last test checks the page inside the editor
 * window.
 */
#include "ui/pages/StompView.h"

#include "processor/GrivoProcessor.h"
#include "support/EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/MessagePump.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace stomp_view_test
{

namespace
{
using Kind = GestureRecorder::Kind;

// Takes the value in the parameter's own units and notifies, so that the page and a recorder hear
// of it. The id must be one the processor registers.
void setRaw (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The raw value is already in the parameter's own units, so it compares directly with what setRaw
// was given.
float rawOf (GrivoProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

// Slots count from 1 here: slotParam (3, ".type") gives "slot3.type".
juce::String slotParam (int slot, const char* suffix) { return "slot" + juce::String (slot) + suffix; }

// The page at the size the editor gives it, built after the test has set up
// the processor's state.
struct Board
{
    // Each call destroys an earlier view and builds a new one. State set before it is seen by the
    // constructor; state set later has to reach the page through a parameter change or a tick.
    StompView& open()
    {
        view.emplace (processor);
        view->setBounds (0, 0, 1068, 358);
        return *view;
    }

    // Tells an absent property from a stored number: a missing one would otherwise come back as a
    // void var, which reads as 0.
    std::optional<juce::var> stompSlots() const
    {
        if (! processor.parameters.state.hasProperty ("stompSlots"))
            return std::nullopt;
        return processor.parameters.state.getProperty ("stompSlots");
    }

    // Declared before the view, so it is destroyed after it; the view works on this processor for
    // as long as it lives.
    GrivoProcessor processor;
    std::optional<StompView> view;
};

TEST (StompPage, LayoutInDesignUnits)
{
    Board b;
    auto& page = b.open();
    EXPECT_EQ (page.addSlotsButton.getBounds(), juce::Rectangle<int> (966, 336, 86, 20));
    EXPECT_EQ (page.removeSlotsButton.getBounds(), juce::Rectangle<int> (874, 336, 86, 20));
    EXPECT_EQ (page.viewport.getBounds(), juce::Rectangle<int> (18, 28, 1032, 302));

    // Four slots fill the viewport with three gaps of 14.
    EXPECT_EQ (page.strip.getWidth(), 1030);
    // The pitch is 247 + 14 = 261, and 4 * 247 + 3 * 14 = 1030, just inside the viewport's 1032.
    // No scroll bar is needed yet, so the slots get the full 302.
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ (page.slots[(size_t) j]->isVisible(), j < 4) << j;
        if (j < 4)
        {
            EXPECT_EQ (page.slots[(size_t) j]->getBounds(), juce::Rectangle<int> (261 * j, 0, 247, 302)) << j;
        }
    }

    // With more groups the scroll bar takes its height from the slots, and
    // a few units more: it runs clear of the pedals' lower edges and shadows.
    page.addSlots();
    page.addSlots();
    page.addSlots();
    EXPECT_EQ (page.visibleSlots, 16);
    // 16 * 247 + 15 * 14 = 4162. The strip is now wider than the viewport, and the slots drop from
    // 302 to 288 in height.
    EXPECT_EQ (page.strip.getWidth(), 4162);
    EXPECT_EQ (page.slots[15]->getBounds(), juce::Rectangle<int> (261 * 15, 0, 247, 288));
    const auto barTop = page.viewport.getHeight() - page.viewport.getScrollBarThickness();
    // The slots lie at y = 0 in the strip, so the bottom of a face can be compared with the bar's
    // top in the viewport without any offset.
    for (const auto& slot : page.slots)
        EXPECT_LE (slot->faceBounds.getBottom() + 6.0f, (float) barTop - 2.0f) << "shadow above the bar";
}

TEST (StompPage, VisibleSlotsFollowTheStoredCountButNeverHideAPedal)
{
    struct Case
    {
        int occupiedSlot;           // 0 for none
        std::optional<int> stored;  // the tree property, or absent
        int visible;
        bool removeShown, addEnabled;
    };
    // The rows fit one rule: the stored count goes down to a multiple of 4 within 4 to 16, and the
    // group of the last pedal raises it if needed. A stored 6 shows 4, a stored 20 shows 16, and
    // slot 6 with a stored 4 shows 8. Removing is offered only while the last group lies beyond
    // the needed ones: slot 6 needs 8, so 12 can shrink but 8 cannot. Adding ends at 16.
    const Case cases[] {
        { 0, std::nullopt, 4, false, true },
        { 13, 4, 16, false, false },
        { 0, 6, 4, false, true },
        { 0, 20, 16, true, false },
        { 0, 8, 8, true, true },
        { 6, 4, 8, false, true },
        { 6, 12, 12, true, true },
        { 4, 4, 4, false, true },
        { 5, std::nullopt, 8, false, true },
    };
    for (const auto& c : cases)
    {
        // -1 stands for an absent property in the trace.
        SCOPED_TRACE ("slot " + std::to_string (c.occupiedSlot) + " stored " + std::to_string (c.stored.value_or (-1)));
        Board b;
        if (c.stored)
            b.processor.parameters.state.setProperty ("stompSlots", *c.stored, nullptr);
        // Loaded after the page opened, as a preset or a host state arrives.
        auto& page = b.open();
        if (c.occupiedSlot > 0)
            setRaw (b.processor, slotParam (c.occupiedSlot, ".type"), 7.0f);
        // Stands in for the page's timer: the pedal arrived after construction, so the count has
        // to be worked out again.
        page.timerCallback();
        EXPECT_EQ (page.visibleSlots, c.visible);
        EXPECT_EQ (page.strip.visible, c.visible);
        EXPECT_EQ (page.slots[(size_t) c.visible - 1]->isVisible(), true);
        // Together with the check above this pins the exact edge between shown and hidden slots.
        // At 16 there is no next slot to index.
        if (c.visible < 16)
        {
            EXPECT_FALSE (page.slots[(size_t) c.visible]->isVisible());
        }
        EXPECT_EQ (page.removeSlotsButton.isVisible(), c.removeShown);
        EXPECT_EQ (page.addSlotsButton.isEnabled(), c.addEnabled);
        // The page rewrites the property only through its buttons.
        EXPECT_EQ (b.stompSlots().has_value(), c.stored.has_value());
        if (c.stored)
        {
            // A count that is not shown as it stands is still left alone: 20 stays 20 in the tree
            // while 16 slots show.
            EXPECT_EQ ((int) *b.stompSlots(), *c.stored);
        }

        // A page opened on that state shows the same at once.
        StompView fresh (b.processor);
        // No tick has run on this page, so the count must already be right after construction.
        EXPECT_EQ (fresh.visibleSlots, c.visible);
    }
}

// The count is the pedal's slot rounded up to a multiple of 4, so slot 5 gives 8 and slot 8 still
// gives 8. An empty board needs 4, not 0.
TEST (StompPage, NeededSlotsCountsGroupsUpToTheLastPedal)
{
    GrivoProcessor processor;
    StompView page (processor);
    EXPECT_EQ (page.neededSlots(), 4);
    const std::pair<int, int> cases[] { { 1, 4 }, { 4, 4 }, { 5, 8 }, { 8, 8 }, { 9, 12 }, { 12, 12 }, { 13, 16 }, { 16, 16 } };
    for (auto [slot, needed] : cases)
    {
        setRaw (processor, slotParam (slot, ".type"), 1.0f);
        EXPECT_EQ (page.neededSlots(), needed) << slot;
        // Type 0 empties the slot again, so that each case has a single pedal.
        setRaw (processor, slotParam (slot, ".type"), 0.0f);
    }
}

TEST (StompPage, AddingAGroupStoresTheCountAndScrollsToIt)
{
    Board b;
    auto& page = b.open();
    page.addSlotsButton.triggerClick();
    // triggerClick() only posts the click, so nothing changes until the message loop runs.
    testsupport::pump (20);
    EXPECT_EQ (page.visibleSlots, 8);
    EXPECT_EQ ((int) *b.stompSlots(), 8);
    // The new group's first slot at the left edge, held where the strip ends.
    EXPECT_EQ (page.viewport.getViewPositionX(), juce::jmin (2074 - 1032, 1044));

    page.addSlots();
    // The same limit with twelve slots: 3118 - 1032 = 2086 wins over 8 * 261 = 2088.
    EXPECT_EQ (page.viewport.getViewPositionX(), juce::jmin (3118 - 1032, 2088));
    page.addSlots();
    page.timerCallback();
    EXPECT_EQ (page.visibleSlots, 16);
    EXPECT_FALSE (page.addSlotsButton.isEnabled());
    // A direct call goes past the disabled button, so addSlots() has to hold the limit of 16
    // itself.
    page.addSlots();
    EXPECT_EQ (page.visibleSlots, 16);
    EXPECT_EQ ((int) *b.stompSlots(), 16);
}

TEST (StompPage, RemovingAGroupOnlyWhenItIsEmpty)
{
    Board b;
    b.processor.parameters.state.setProperty ("stompSlots", 8, nullptr);
    auto& page = b.open();
    page.timerCallback();
    ASSERT_EQ (page.visibleSlots, 8);

    setRaw (b.processor, "slot6.type", 3.0f);
    // Slot 6 lies in the group of slots 5 to 8. No tick has run since its pedal arrived, so
    // removeSlots() must look at the current parameters and not at the state of the button.
    page.removeSlots();
    EXPECT_EQ (page.visibleSlots, 8);
    EXPECT_EQ ((int) *b.stompSlots(), 8);

    // The pedal of slot 6 keeps its settings when it moves away; the group
    // then goes.
    setRaw (b.processor, "slot6.type", 0.0f);
    // The button's visibility is brought up to date by the tick.
    page.timerCallback();
    EXPECT_TRUE (page.removeSlotsButton.isVisible());
    page.removeSlots();
    EXPECT_EQ (page.visibleSlots, 4);
    EXPECT_EQ ((int) *b.stompSlots(), 4);
    EXPECT_FALSE (page.slots[4]->isVisible());
    // The first four slots stay even when they are empty.
    page.removeSlots();
    EXPECT_EQ (page.visibleSlots, 4);
    EXPECT_EQ ((int) *b.stompSlots(), 4);
}

//==============================================================================
// Two configured slots: every value of slot a differs from slot b's.
void configure (GrivoProcessor& p, int slot, int type, float knobBase, float ratio, float meter, float on)
{
    // Knob k gets knobBase + 0.5 * k, so base 0 gives 0.5 to 4 and base 4 gives 4.5 to 8. With
    // such bases no two knobs share a value, and a mixed-up knob or slot shows.
    for (int k = 1; k <= 8; ++k)
        setRaw (p, slotParam (slot, (".k" + std::to_string (k)).c_str()), knobBase + 0.5f * (float) k);
    setRaw (p, slotParam (slot, ".ratio"), ratio);
    setRaw (p, slotParam (slot, ".meter"), meter);
    setRaw (p, slotParam (slot, ".on"), on);
    // Last, so that the slot holds its other values by the time the pedal appears.
    setRaw (p, slotParam (slot, ".type"), (float) type);
}

void expectSlot (GrivoProcessor& p, int slot, int type, float knobBase, float ratio, float meter, float on)
{
    // The knobs get a small tolerance because their values pass through the 0 to 1 range and back.
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR (rawOf (p, slotParam (slot, (".k" + std::to_string (k)).c_str())), knobBase + 0.5f * (float) k, 1.0e-4) << slot << " k" << k;
    EXPECT_FLOAT_EQ (rawOf (p, slotParam (slot, ".ratio")), ratio) << slot;
    EXPECT_FLOAT_EQ (rawOf (p, slotParam (slot, ".meter")), meter) << slot;
    EXPECT_FLOAT_EQ (rawOf (p, slotParam (slot, ".on")), on) << slot;
    EXPECT_FLOAT_EQ (rawOf (p, slotParam (slot, ".type")), (float) type) << slot;
}

TEST (StompSwap, TwentyFourGesturesInOrderWithTheTypesLast)
{
    Board b;
    auto& page = b.open();
    configure (b.processor, 1, 6, 0.0f, 3.0f, 2.0f, 1.0f);
    configure (b.processor, 3, 8, 4.0f, 1.0f, 0.0f, 0.0f);
    const auto* fetMeterBefore = page.slots[0]->vuMeter.get();
    // The slot has to follow its type as the parameter changes, as no tick has run. Without a
    // meter here, the later checks could not show that it moved.
    ASSERT_NE (fetMeterBefore, nullptr);

    // Made after the set-up, so that it records the swap alone.
    GestureRecorder recorder (b.processor);
    page.swapSlots (0, 2);

    const char* suffixes[] { ".k1", ".k2", ".k3", ".k4", ".k5", ".k6", ".k7", ".k8", ".ratio", ".meter", ".on", ".type" };
    const auto& e = recorder.events;
    // Two slots of 12 parameters, each sent as begin, value and end: 72 events. The assertion also
    // keeps the indexing below within the list.
    ASSERT_EQ (e.size(), 24u * 3u);
    size_t at = 0;
    for (const auto* suffix : suffixes)
        for (int slot : { 1, 3 })
        {
            const auto id = slotParam (slot, suffix);
            EXPECT_TRUE (e[at].kind == Kind::begin && e[at + 1].kind == Kind::value && e[at + 2].kind == Kind::end) << id;
            EXPECT_EQ (e[at].id, id);
            EXPECT_EQ (e[at + 1].id, id);
            EXPECT_EQ (e[at + 2].id, id);
            at += 3;
        }

    expectSlot (b.processor, 3, 6, 0.0f, 3.0f, 2.0f, 1.0f);
    expectSlot (b.processor, 1, 8, 4.0f, 1.0f, 0.0f, 0.0f);
    // Each slot now shows the other's pedal with the moved values.
    EXPECT_EQ (page.slots[2]->type, 6);
    EXPECT_NE (page.slots[2]->vuMeter, nullptr);
    EXPECT_EQ (page.slots[0]->type, 8);
    EXPECT_EQ (page.slots[0]->vuMeter, nullptr);
    // knobs[0] is k1: 0 + 0.5 came from slot 1 and 4 + 0.5 from slot 3.
    EXPECT_DOUBLE_EQ (page.slots[2]->knobs[0].slider->getValue(), 0.5);
    EXPECT_DOUBLE_EQ (page.slots[0]->knobs[0].slider->getValue(), 4.5);
}

TEST (StompSwap, MovingAPedalToAnEmptySlotEmptiesItsOldSlot)
{
    Board b;
    auto& page = b.open();
    configure (b.processor, 1, 7, 1.0f, 0.0f, 0.0f, 1.0f);
    // Type 0 is an empty slot, yet its other values are set too: the swap has to carry them over
    // as for a pedal.
    configure (b.processor, 3, 0, 2.0f, 4.0f, 1.0f, 0.0f);
    page.swapSlots (0, 2);
    expectSlot (b.processor, 3, 7, 1.0f, 0.0f, 0.0f, 1.0f);
    expectSlot (b.processor, 1, 0, 2.0f, 4.0f, 1.0f, 0.0f);
    EXPECT_TRUE (page.slots[0]->addButton.isVisible());
    EXPECT_EQ (page.slots[2]->nameButton.pedalName, "Gold Horse");
}

TEST (StompSwap, OutOfRangeIndicesChangeNothingAndASlotSwapsWithItselfUnchanged)
{
    Board b;
    auto& page = b.open();
    configure (b.processor, 4, 5, 1.0f, 2.0f, 1.0f, 1.0f);
    GestureRecorder recorder (b.processor);
    // Each index is tried just past the last slot and just below the first, in both positions.
    for (auto [x, y] : { std::pair { 16, 0 }, std::pair { -1, 0 }, std::pair { 0, 16 }, std::pair { 3, -1 } })
        page.swapSlots (x, y);
    EXPECT_TRUE (recorder.events.empty());

    // A slot swapped with itself still sends all 24 gestures. The values survive only if both
    // sides are read before the first write.
    page.swapSlots (3, 3);
    EXPECT_EQ (recorder.events.size(), 24u * 3u);
    expectSlot (b.processor, 4, 5, 1.0f, 2.0f, 1.0f, 1.0f);
}

TEST (StompSwap, DroppingOneSlotOnAnotherSwapsThroughThePage)
{
    Board b;
    auto& page = b.open();
    configure (b.processor, 2, 11, 1.0f, 0.0f, 0.0f, 1.0f);
    configure (b.processor, 4, 17, 3.0f, 0.0f, 0.0f, 0.0f);
    auto& target = *page.slots[3];
    const juce::DragAndDropTarget::SourceDetails fromSlot2 (juce::var (page.slots[1]->dragDescription()), page.slots[1].get(), {});
    ASSERT_TRUE (target.isInterestedInDragSource (fromSlot2));
    target.itemDragEnter (fromSlot2);
    target.itemDropped (fromSlot2);
    expectSlot (b.processor, 4, 11, 1.0f, 0.0f, 0.0f, 1.0f);
    expectSlot (b.processor, 2, 17, 3.0f, 0.0f, 0.0f, 0.0f);
    // The test sends no itemDragExit(), so the drop itself has to leave the highlight off.
    EXPECT_FALSE (target.dragOver);
}

TEST (StompPage, PaintsAtBothScalesWithEverySlotFilled)
{
    Board b;
    for (int i = 1; i <= 16; ++i)
        setRaw (b.processor, slotParam (i, ".type"), (float) i);
    auto& page = b.open();
    page.timerCallback();
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = grivo::test::snapshot (page, scale);
        EXPECT_EQ (image.getWidth(), (int) (1068 * scale));
        // The well behind the slots, left of the first slot.
        EXPECT_TRUE (grivo::test::colourNear (image, { 13 * scale, 200 * scale }, juce::Colour (0xff151416), 1, 6));
        // An arrow between slots 1 and 2, in the middle of the gap.
        const float gx = 18 + (247 + 261) / 2.0f, cy = 28 + 288 / 2.0f;
        // gx is 18 + 254 = 272 and cy is 28 + 144 = 172 in page units. Only a difference from the
        // well is asked for, not a certain arrow colour.
        EXPECT_FALSE (grivo::test::colourNear (image, { gx * scale, cy * scale }, juce::Colour (0xff151416), 0, 6));
    }
}
} // namespace


// In the window the page keeps its design units at every scale: the window
// scales as a whole.
TEST_F (EditorTest, StompPageKeepsItsDesignBoundsAtBothScales)
{
    auto& e = open();
    setRaw ("slot2.type", 11.0f);
    for (int scale : { 1, 2 })
    {
        // The window grows with the scale while the bounds below stay the same numbers; only the
        // snapshot's pixels are multiplied.
        e.setSize (GrivoEditor::designWidth * scale, GrivoEditor::designHeight * scale);
        e.stompButton.setToggleState (true, juce::dontSendNotification);
        e.showPage (0);
        auto& page = *e.stompView;
        EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (16, 58, 1068, 358));
        EXPECT_EQ (page.slots[1]->getBounds(), juce::Rectangle<int> (261, 0, 247, 302));
        EXPECT_EQ (page.slots[1]->removeButton.getBounds(), juce::Rectangle<int> (211, 0, 28, 24));

        // The well shows between the wah's narrow face and its slot's edge.
        const auto image = snapshot();
        // In window units this is (315, 286): the page's origin, the viewport's, the pitch to slot
        // 2, then 20 across and 200 down within that slot. At scale 2 the pixel read is (630,
        // 572).
        const auto wellX = 16 + 18 + 261 + 20.0f, wellY = 58 + 28 + 200.0f;
        EXPECT_TRUE (grivo::test::colourNear (image, { wellX * (float) scale, wellY * (float) scale }, juce::Colour (0xff151416), 1, 8))
            << scale;
    }
}
} // namespace stomp_view_test
