/*
 * Checks a slot of the pedal board page from the outside: a test writes processor parameters or
 * calls the view's own handlers, then reads the controls, bounds, recorded gestures or parameter
 * values that result. The slot's type parameter steers most of it, since a new type swaps the
 * whole set of controls while the other parameters keep their values. The tests cover the controls
 * of each type, the pedal menu, the layout, dragging between slots and the compressor's meter.
 * Most read the view straight after a write with no message loop in between, so they rely on the
 * view following its parameters synchronously. Parameter ids count slots from 1, while the view,
 * the processor's arrays and drag descriptions count from 0.
 */
#include "ui/pages/SlotView.h"
#include "../../amp/pedals/PedalKnobs.h"
#include "../../processor/ProcessorTestSupport.h"

#include "amp/pedals/PedalDefs.h"
#include "processor/GrivoProcessor.h"
#include "support/GestureRecorder.h"
#include "support/MessagePump.h"
#include "support/UiTestSupport.h"
#include "ui/pages/StompView.h"
#include "ui/widgets/Footswitch.h"
#include "ui/widgets/PedalRocker.h"
#include "ui/widgets/SegmentedChoice.h"
#include "ui/widgets/StackButtons.h"
#include "ui/widgets/VuMeter.h"

#include <gtest/gtest.h>

#include <optional>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace slot_view_test
{

namespace
{
using Kind = GestureRecorder::Kind;

// Takes the value in the parameter's own units and converts it to the 0 to 1 range that hosts use.
// Listeners are told before the call returns, which is why callers can look at the view on the
// next line. The id must exist, as the pointer is used unchecked.
void setRaw (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Reads the value in the parameter's own units, so it compares directly with what setRaw was
// given.
float rawOf (GrivoProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

// The first slot at the size the page gives a slot in the editor.
struct Slot
{
    Slot() { view.setBounds (0, 0, 247, 302); }

    // Type 0 empties the slot; 1 to 24 are the pedals.
    void choose (int type) { setRaw (processor, "slot1.type", (float) type); }

    // Must stay declared before the view, which is built from it and has to be destroyed first.
    GrivoProcessor processor;
    SlotView view { processor, 0 };
};

// Component bounds (whole units) against the float rectangle the layout
// asks for: rounding moves each edge by at most half a unit.
void expectPlacedAt (const juce::Component& c, juce::Rectangle<float> expected, const char* what)
{
    // For example, an expected x of 80.5 may end up as 80 or 81, and both are within 0.51.
    const auto b = c.getBounds();
    EXPECT_NEAR (b.getX(), expected.getX(), 0.51) << what;
    EXPECT_NEAR (b.getY(), expected.getY(), 0.51) << what;
    EXPECT_NEAR (b.getWidth(), expected.getWidth(), 0.51) << what;
    EXPECT_NEAR (b.getHeight(), expected.getHeight(), 0.51) << what;
}

// The three looks map to flags on the footswitch; round has no flag of its own and shows as all
// three being false.
enum class Switch { round, plate, button, hidden };

struct ControlCase
{
    // Counts from 1, so the matching entry in pedalDefs() and stompui::looks is at type - 1.
    int type;
    int sliders;                        // knobs, faders and treadles
    std::vector<juce::uint32> rockers;  // colours in creation order
    Switch footswitch;
    // Types 11 and 16 have a treadle as first slider, which is checked separately; for the other
    // types this covers the first slider too.
    const char* style;                  // the sliders' "style" after the first
    // With 0 the ink, cap and slider style checks are skipped as well, as for the faders of type
    // 10.
    int kstyle;                         // rotary knobs' painter style, 0 for none
};

// Every pedal type: what the slot builds for it.
const std::vector<ControlCase> controlCases {
    { 1, 2, {}, Switch::round, "amp", 5 },
    { 2, 2, {}, Switch::round, "amp", 3 },
    { 3, 3, {}, Switch::button, "amp", 3 },
    { 4, 1, {}, Switch::round, "amp", 7 },
    { 5, 3, {}, Switch::plate, "amp", 4 },
    { 6, 4, {}, Switch::round, "amp", 5 },
    { 7, 3, {}, Switch::round, "amp", 5 },
    { 8, 3, {}, Switch::round, "amp", 5 },
    { 9, 3, {}, Switch::plate, "amp", 4 },
    { 10, 8, {}, Switch::plate, "fader", 0 },
    { 11, 2, {}, Switch::hidden, "amp", 5 },
    { 12, 3, {}, Switch::plate, "amp", 4 },
    { 13, 2, {}, Switch::plate, "amp", 4 },
    { 14, 4, {}, Switch::plate, "amp", 4 },
    { 15, 1, {}, Switch::round, "amp", 5 },
    { 16, 3, { 0xfff1ede4 }, Switch::hidden, "amp", 5 },
    { 17, 3, { 0xff6fa9c8, 0xff9a958c, 0xffd8382e }, Switch::round, "amp", 5 },
    { 18, 2, {}, Switch::plate, "amp", 4 },
    { 19, 3, {}, Switch::plate, "amp", 4 },
    { 20, 3, {}, Switch::plate, "amp", 4 },
    { 21, 3, {}, Switch::round, "amp", 5 },
    { 22, 4, {}, Switch::plate, "amp", 4 },
    { 23, 6, {}, Switch::round, "amp", 5 },
    { 24, 8, {}, Switch::round, "amp", 5 },
};

// Runs all types through one and the same slot, so each step also shows that the controls of the
// type before are gone.
TEST (SlotControls, EveryPedalTypeBuildsItsOwnControlsBoundToTheSlotsParameters)
{
    ASSERT_EQ (controlCases.size(), 24u);
    Slot s;
    for (const auto& c : controlCases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type));
        // Distinct knob values, so a slider bound to the wrong knob shows.
        for (int k = 1; k <= 8; ++k)
            setRaw (s.processor, "slot1.k" + juce::String (k), (float) k);
        // The type is set after the knob values, so freshly built sliders have to pick up what the
        // parameters already hold: knob index 0 must show 1, index 7 must show 8.
        s.choose (c.type);
        auto& v = s.view;
        const auto& def = pedalDefs()[(size_t) c.type - 1];

        // An assertion rather than an expectation, because the loop below uses the same index into
        // the pedal's knob definitions.
        ASSERT_EQ ((int) v.knobs.size(), c.sliders);
        for (size_t i = 0; i < v.knobs.size(); ++i)
        {
            const auto& knob = v.knobs[i];
            EXPECT_EQ (knob.label, juce::String (def.knobs[i].label));
            ASSERT_NE (knob.attachment, nullptr);
            EXPECT_DOUBLE_EQ (knob.slider->getValue(), (double) (i + 1)) << "knob " << i;
            EXPECT_TRUE (knob.slider->isVisible());
            EXPECT_EQ (knob.slider->getParentComponent(), &v);
        }

        const bool treadleFirst = c.type == 11 || c.type == 16;
        if (treadleFirst)
        {
            // The treadle is still a working slider with a value and a tooltip, but its style asks
            // for no ordinary drawing.
            EXPECT_EQ (v.knobs[0].slider->getProperties()["style"].toString(), "hidden");
            EXPECT_EQ (v.knobs[0].slider->getSliderStyle(), juce::Slider::LinearVertical);
            EXPECT_TRUE (v.knobs[0].slider->getTooltip().isNotEmpty());
        }
        for (size_t i = treadleFirst ? 1 : 0; i < v.knobs.size(); ++i)
        {
            const auto& props = v.knobs[i].slider->getProperties();
            EXPECT_EQ (props["style"].toString(), c.style);
            if (c.kstyle != 0)
            {
                EXPECT_EQ ((int) props["kstyle"], c.kstyle);
                // Opaque ARGB colours are above the range of a signed 32-bit int, so the property
                // is read as a 64-bit value first and then narrowed.
                EXPECT_EQ ((juce::uint32) (juce::int64) props["ink"], stompui::looks[(size_t) c.type - 1].inkColour);
                EXPECT_EQ ((juce::uint32) (juce::int64) props["cap"], 0xff2a2a2cu);
                EXPECT_EQ (v.knobs[i].slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            }
        }

        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ (v.rockers.size(), c.rockers.size());
        for (size_t i = 0; i < c.rockers.size(); ++i)
            EXPECT_EQ (v.rockers[i]->colour.getARGB(), c.rockers[i]) << "rocker " << i;

        // Types with a hidden switch still own a footswitch object; it is marked hidden instead of
        // being left out.
        ASSERT_NE (v.footswitch, nullptr);
        EXPECT_EQ (v.footswitch->plateLook, c.footswitch == Switch::plate);
        EXPECT_EQ (v.footswitch->buttonLook, c.footswitch == Switch::button);
        EXPECT_EQ (v.footswitch->hidden, c.footswitch == Switch::hidden);

        EXPECT_EQ (v.brightChoice != nullptr, c.type == 4);
        EXPECT_EQ (v.ratioButtons != nullptr, c.type == 6);
        EXPECT_EQ (v.meterButtons != nullptr, c.type == 6);
        EXPECT_EQ (v.vuMeter != nullptr, c.type == 6);
        // The timer moves the meter needle, so it has to run for the type with a meter and stop
        // when that type goes.
        EXPECT_EQ (v.isTimerRunning(), c.type == 6);

        EXPECT_FALSE (v.addButton.isVisible());
        EXPECT_TRUE (v.nameButton.isVisible() && v.removeButton.isVisible());
        EXPECT_EQ (v.nameButton.pedalName, juce::String (def.name));
    }

    // Back to empty: every control goes, the add button comes.
    s.choose (0);
    // The last pedal in the table was type 24, with eight knobs, so there is something to clear
    // here.
    EXPECT_TRUE (s.view.knobs.empty() && s.view.rockers.empty());
    EXPECT_EQ (s.view.footswitch, nullptr);
    EXPECT_EQ (s.view.vuMeter, nullptr);
    EXPECT_FALSE (s.view.isTimerRunning());
    EXPECT_TRUE (s.view.addButton.isVisible());
    EXPECT_FALSE (s.view.nameButton.isVisible() || s.view.removeButton.isVisible());
    EXPECT_TRUE (s.view.nameButton.pedalName.isEmpty());
}

// Works in one direction: the parameter is written and the control must follow.
TEST (SlotControls, ChoiceControlsDriveTheirParameters)
{
    Slot s;
    s.choose (6);
    // The parameter value is the index into these options, so the ratio value 3 set below selects
    // "20".
    EXPECT_EQ (s.view.ratioButtons->options, juce::StringArray ({ "4", "8", "12", "20", "ALL" }));
    EXPECT_TRUE (s.view.ratioButtons->lastLightsAll);
    EXPECT_EQ (s.view.meterButtons->options, juce::StringArray ({ "GR", "+4", "+8" }));
    EXPECT_FALSE (s.view.meterButtons->lastLightsAll);
    setRaw (s.processor, "slot1.ratio", 3.0f);
    EXPECT_EQ (s.view.ratioButtons->selected, 3);

    s.choose (4);
    EXPECT_EQ (s.view.brightChoice->options, juce::StringArray ({ "NORMAL", "BRIGHT" }));
    EXPECT_FALSE (s.view.brightChoice->toggle);
    // This id has no slot number in it, unlike the other parameters used here.
    setRaw (s.processor, "boost.bright", 1.0f);
    EXPECT_EQ (s.view.brightChoice->selected, 1);

    // The envelope filter's power rocker and its footswitch are one parameter.
    s.choose (17);
    setRaw (s.processor, "slot1.on", 0.0f);
    EXPECT_FALSE (s.view.footswitch->on);
    EXPECT_FLOAT_EQ (s.view.rockers[2]->position, 0.0f);
}

// Compares addresses to tell a kept control from a rebuilt one with the same look.
TEST (SlotControls, OnlyATypeChangeRebuilds)
{
    Slot s;
    s.choose (7);
    // These raw pointers are valid just as long as the type stays 7; after the change to type 8
    // below they must not be used.
    const auto* firstSlider = s.view.knobs[0].slider.get();
    const auto* footswitch = s.view.footswitch.get();
    setRaw (s.processor, "slot1.k1", 8.0f);
    setRaw (s.processor, "slot1.on", 0.0f);
    EXPECT_EQ (s.view.knobs[0].slider.get(), firstSlider);
    EXPECT_EQ (s.view.footswitch.get(), footswitch);
    EXPECT_DOUBLE_EQ (firstSlider->getValue(), 8.0);

    // A new type keeps the knob values that the parameters hold.
    s.choose (8);
    EXPECT_EQ (s.view.nameButton.pedalName, "Big Pi");
    // The slider is a new object, so the 8 can only have come from the parameter.
    EXPECT_DOUBLE_EQ (s.view.knobs[0].slider->getValue(), 8.0);
    EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.k1"), 8.0f);
}

TEST (SlotControls, PedalsShowTheirOwnValueTexts)
{
    struct Case
    {
        int type;
        double value;
        const char* text;
    };
    // A fader shows (value - 5) * 3 dB: 6 gives +3.0 and 0 gives -15.0. At 5.01 the result is 0.03
    // dB, which rounds to zero and must then carry no plus sign. The treadle pairs sit on both
    // sides of the change from word to number: 0.2 is "Heel" but 0.3 is a number, 9.8 is "Toe" but
    // 9.7 is a number.
    const Case cases[] {
        { 10, 5.0, "0.0 dB" }, { 10, 5.01, "0.0 dB" }, { 10, 6.0, "+3.0 dB" }, { 10, 10.0, "+15.0 dB" }, { 10, 0.0, "-15.0 dB" },
        { 11, 0.2, "Heel" }, { 11, 0.3, "0.3" }, { 11, 9.8, "Toe" }, { 11, 9.7, "9.7" }, { 11, 5.0, "5.0" },
        { 16, 4.0, "Speed 4.0" }, { 16, 0.0, "Speed 0.0" },
    };
    Slot s;
    for (const auto& c : cases)
    {
        s.choose (c.type);
        EXPECT_EQ (s.view.knobs[0].slider->getTextFromValue (c.value), c.text) << "type " << c.type << " at " << c.value;
    }
    // Other knobs keep the parameter's own text.
    s.choose (11);
    // The same 0.2 reads "Heel" on the treadle, so the special text must not spread to the pedal's
    // other knob.
    EXPECT_EQ (s.view.knobs[1].slider->getTextFromValue (0.2), "0.2");
    // A fader returns to its middle, not the parameter's default.
    s.choose (10);
    EXPECT_TRUE (s.view.knobs[3].slider->isDoubleClickReturnEnabled());
    // By the fader's scale, 5 is 0.0 dB.
    EXPECT_DOUBLE_EQ (s.view.knobs[3].slider->getDoubleClickReturnValue(), 5.0);
}

//==============================================================================
struct MenuEntry
{
    bool header = false, separator = false, ticked = false;
    int id = 0;
    juce::String text;
};

// Flattens the top level of a menu into plain values. The texts are copied, so callers may pass a
// temporary menu and keep the entries after it is gone.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.isSectionHeader, item.isSeparator, item.isTicked, item.itemID, item.text });
    }
    return entries;
}

TEST (PedalMenu, SectionsOrderAndItemTexts)
{
    // Type 3 is the slot's current pedal here, so its entry alone must be ticked.
    const auto entries = entriesOf (SlotView::pedalMenu (3));
    struct Section
    {
        const char* title;
        std::vector<int> types;
    };
    // The order within a section is not numeric, so the item ids have to carry the type; a
    // position in the menu says nothing about it.
    const Section sections[] {
        { "DYNAMICS", { 1, 6, 18 } },
        { "DRIVE", { 4, 3, 19, 20, 7, 5, 21, 22, 8, 2 } },
        { "FILTER / EQ", { 11, 17, 10 } },
        { "MODULATION", { 13, 14, 15, 16 } },
        { "PITCH", { 12 } },
        { "BASS", { 23, 24 } },
        { "DELAY", { 9 } },
    };
    // Walks through the flat list: each section takes one entry for its header and one for each of
    // its types.
    size_t at = 0;
    for (const auto& section : sections)
    {
        ASSERT_LT (at, entries.size());
        EXPECT_TRUE (entries[at].header);
        EXPECT_EQ (entries[at].text, section.title);
        ++at;
        for (int t : section.types)
        {
            ASSERT_LT (at, entries.size());
            const auto& e = entries[at++];
            EXPECT_EQ (e.id, t);
            EXPECT_EQ (e.text, juce::String (pedalDefs()[(size_t) t - 1].name) + "   (" + stompui::looks[(size_t) t - 1].kind + ")");
            EXPECT_EQ (e.ticked, t == 3) << t;
        }
    }
    // Seven headers and 24 pedals put the separator at index 31 and the removal item at 32, 33
    // entries in all.
    ASSERT_EQ (entries.size(), at + 2);
    EXPECT_TRUE (entries[at].separator);
    EXPECT_EQ (entries[at + 1].id, SlotView::removeItemId);
    EXPECT_EQ (entries[at + 1].text, "Remove pedal");
    // Spelled out in full because the loop above builds its expected texts from the same tables
    // that describe the pedals.
    EXPECT_EQ (entries[1].text, "Squeeze   (COMPRESSOR)");
}

TEST (PedalMenu, AnEmptySlotOffersNoRemoval)
{
    for (const auto& e : entriesOf (SlotView::pedalMenu (0)))
    {
        EXPECT_FALSE (e.separator);
        EXPECT_FALSE (e.ticked);
        EXPECT_NE (e.id, SlotView::removeItemId);
    }
}

// Every gesture triple of the recorder as (id, value in the parameter's units).
std::vector<std::pair<juce::String, float>> gesturesOf (GrivoProcessor& p, const GestureRecorder& recorder)
{
    // Expects every change to be exactly begin, value, end on one id, with no other parameter's
    // events in between. The loop condition i + 2 < size keeps an incomplete triple at the end
    // from being read.
    std::vector<std::pair<juce::String, float>> result;
    const auto& e = recorder.events;
    EXPECT_EQ (e.size() % 3, 0u);
    for (size_t i = 0; i + 2 < e.size(); i += 3)
    {
        EXPECT_TRUE (e[i].kind == Kind::begin && e[i + 1].kind == Kind::value && e[i + 2].kind == Kind::end
                     && e[i].id == e[i + 1].id && e[i].id == e[i + 2].id)
            << "event " << i << " " << e[i].id;
        // The recorder holds 0 to 1 values, so they are converted back for comparison with the
        // defaults.
        result.emplace_back (e[i].id, p.parameters.getParameter (e[i].id)->convertFrom0to1 (e[i + 1].normalised));
    }
    return result;
}

// With the type last, the knobs, ratio, meter and switch already hold the new pedal's settings
// when the type changes.
TEST (PedalMenu, ChoosingAPedalSetsItsDefaultsSwitchesItOnAndSetsTheTypeLast)
{
    Slot s;
    setRaw (s.processor, "slot1.on", 0.0f);
    setRaw (s.processor, "slot1.ratio", 2.0f);
    for (int k = 1; k <= 8; ++k)
        setRaw (s.processor, "slot1.k" + juce::String (k), 9.0f);
    // Created after the preparing writes, so that those are not among the recorded events.
    GestureRecorder recorder (s.processor);
    s.view.applyMenuResult (7);

    // Type 7 has three knobs, yet k4 to k8 are written too, at 5. That makes twelve gestures, or
    // 36 events.
    const std::vector<std::pair<juce::String, float>> expected {
        { "slot1.k1", 4.0f }, { "slot1.k2", 5.0f }, { "slot1.k3", 5.0f }, { "slot1.k4", 5.0f }, { "slot1.k5", 5.0f },
        { "slot1.k6", 5.0f }, { "slot1.k7", 5.0f }, { "slot1.k8", 5.0f }, { "slot1.ratio", 0.0f }, { "slot1.meter", 0.0f },
        { "slot1.on", 1.0f }, { "slot1.type", 7.0f },
    };
    const auto got = gesturesOf (s.processor, recorder);
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].first, expected[i].first) << i;
        // The values went to the 0 to 1 range and back, so a small tolerance is needed.
        EXPECT_NEAR (got[i].second, expected[i].second, 1.0e-4) << got[i].first;
    }
    EXPECT_EQ (s.view.type, 7);

    // The pedal already there, and a dismissed menu, change nothing.
    recorder.clear();
    s.view.applyMenuResult (7);
    s.view.applyMenuResult (0);
    EXPECT_TRUE (recorder.events.empty());
}

// Every pedal picked from the menu, from an empty slot whose knobs sit
// elsewhere: every one of its knobs arrives at its listed default (the knobs
// it does not have at 5), and the pedal itself plays with those values once
// the processor has pushed them.
TEST (PedalMenu, EveryPedalArrivesWithAllItsListedDefaults)
{
    Slot s;
    // Has to come before the block that is run for each pedal below.
    s.processor.prepareToPlay (48000.0, 256);
    const auto& defs = pedalDefs();
    for (int type = 1; type <= (int) defs.size(); ++type)
    {
        const auto& def = defs[(size_t) type - 1];
        SCOPED_TRACE (def.name);
        // Empties the slot first, as picking the pedal that is already there would change nothing.
        s.view.applyMenuResult (SlotView::removeItemId);
        for (int k = 1; k <= 8; ++k)
            setRaw (s.processor, "slot1.k" + juce::String (k), 9.0f);
        s.view.applyMenuResult (type);

        for (int k = 1; k <= 8; ++k)
        {
            // Type 4, for instance, has one knob: k1 must be at its listed default and k2 to k8 at
            // 5, not at the 9 written above.
            const float expected = k <= (int) def.knobs.size() ? def.knobs[(size_t) k - 1].defaultValue : 5.0f;
            EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.k" + juce::String (k)), expected) << "k" << k;
        }
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.on"), 1.0f);
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.type"), (float) type);

        grivo::test::runBlocks (s.processor, 256, 1);
        // Gives pointers into the first slot's pedal in the processing chain, in the order of the
        // knob definitions, so index i means the same knob in both.
        const auto fields = pedaltest::knobFields (s.processor.chain.boardL.slots[0], type);
        ASSERT_EQ (fields.size(), def.knobs.size());
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_FLOAT_EQ (*fields[i], def.knobs[i].defaultValue) << def.knobs[i].key;
    }
}

TEST (PedalMenu, RemovingSetsOnlyTheTypeAndChoosingAgainBringsTheDefaultsBack)
{
    Slot s;
    s.view.applyMenuResult (7);
    setRaw (s.processor, "slot1.k1", 9.0f);
    setRaw (s.processor, "slot1.on", 0.0f);

    // Removes the pedal twice, through the menu result and then through the remove button, and
    // expects the same outcome.
    for (int how = 0; how < 2; ++how)
    {
        GestureRecorder recorder (s.processor);
        if (how == 0)
            s.view.applyMenuResult (SlotView::removeItemId);
        else
        {
            s.view.removeButton.triggerClick();
            // triggerClick posts a message instead of clicking at once, so the message loop has to
            // run before the result can be seen.
            testsupport::pump (50);
        }
        EXPECT_TRUE (recorder.oneGesture ("slot1.type")) << how;
        // Three events are one gesture, so the type was the sole parameter touched; the knob at 9
        // and the switch at 0 stay as they were.
        EXPECT_EQ (recorder.events.size(), 3u) << how;
        EXPECT_EQ (s.view.type, 0);
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.k1"), 9.0f);
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.on"), 0.0f);
        s.view.applyMenuResult (7);
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.k1"), 4.0f);
        EXPECT_FLOAT_EQ (rawOf (s.processor, "slot1.on"), 1.0f);
        // Puts the values off their defaults again for the second pass.
        setRaw (s.processor, "slot1.k1", 9.0f);
        setRaw (s.processor, "slot1.on", 0.0f);
    }
}

//==============================================================================
TEST (SlotLayout, HeaderAndFacesInDesignUnits)
{
    Slot s;
    auto& v = s.view;
    expectPlacedAt (v.addButton, { 48, 143, 150, 40 }, "add");

    // Face area of a 247 x 302 slot: (8, 28, 231, 270), centre x 123.5.
    s.choose (15);
    expectPlacedAt (v.removeButton, { 211, 0, 28, 24 }, "remove");
    expectPlacedAt (v.nameButton, { 8, 0, 190, 24 }, "name");
    // Centred on 123.5: half of 86 is 43, which gives x 80.5.
    expectPlacedAt (*v.knobs[0].slider, { 80.5f, 36, 86, 86 }, "phaser knob");
    EXPECT_FLOAT_EQ (v.logoY, 152.0f);
    expectPlacedAt (*v.footswitch, { 99.5f, 200, 48, 48 }, "phaser switch");

    s.choose (6);
    expectPlacedAt (*v.meterButtons, { 201, 66, 26, 45 }, "meter buttons");
    expectPlacedAt (*v.ratioButtons, { 170, 66, 26, 68 }, "ratio buttons");
    expectPlacedAt (*v.vuMeter, { 20, 66, 145, 68 }, "meter");
    // The knob's centre lies at 18 % of the face width: 8 + 41.58 - 31 = 18.58.
    expectPlacedAt (*v.knobs[0].slider, { 8 + 0.18f * 231 - 31, 145, 62, 62 }, "input");
    expectPlacedAt (*v.knobs[3].slider, { 8 + 0.875f * 231 - 20, 148, 40, 40 }, "release");
    EXPECT_EQ (v.ledBounds, juce::Rectangle<float> (208, 38, 10, 10));

    // The wah is narrow and tall: its width follows the height.
    s.choose (11);
    // The first term is 113.4 and the second 129.36, so at this size the height decides.
    const float wahWidth = juce::jmin (0.42f * 270, 0.56f * 231);
    EXPECT_FLOAT_EQ (v.faceBounds.getWidth(), wahWidth);
    EXPECT_FLOAT_EQ (v.faceBounds.getX(), 8 + (231 - wahWidth) / 2);
    EXPECT_FLOAT_EQ (v.treadleBounds.getHeight(), 260.0f);

    // The round fuzz is a circle: a square face.
    s.choose (2);
    EXPECT_FLOAT_EQ (v.faceBounds.getWidth(), v.faceBounds.getHeight());
    // The shorter side of the 231 x 270 area sets the diameter.
    EXPECT_FLOAT_EQ (v.faceBounds.getWidth(), 231.0f);

    // Three-knob compact faces: the centre knob is small and low; it is the
    // first knob for the distortion, the second for the others.
    struct Compact
    {
        // The centre is an index into the knobs, with -1 for a face that has no centre knob.
        int type, centre;
    };
    for (auto c : { Compact { 5, 0 }, Compact { 19, 1 }, Compact { 13, -1 }, Compact { 14, -1 } })
    {
        s.choose (c.type);
        EXPECT_EQ (v.centreKnob, c.centre) << c.type;
        EXPECT_FLOAT_EQ (v.seamY, 144.0f);
        expectPlacedAt (*v.footswitch, { 22, 210, 203, 76 }, "plate");
        if (c.centre >= 0)
        {
            expectPlacedAt (*v.knobs[(size_t) c.centre].slider, { 104.5f, 78, 38, 38 }, "centre knob");
            // When the centre knob is index 0, the outer knobs start at index 1.
            const int first = c.centre == 0 ? 1 : 0;
            expectPlacedAt (*v.knobs[(size_t) first].slider, { 8 + 0.23f * 231 - 25, 48, 50, 50 }, "first outer knob");
        }
    }

    // The equaliser's eighth fader stands apart, the LED in the gap.
    s.choose (10);
    EXPECT_EQ (v.eqBounds, juce::Rectangle<float> (22, 56, 203, 80));
    // Eight faders share what is left after 18 units at the left and a 6 unit gap before the last
    // one. Each is 22.375 wide, so the last starts at 202.625 and ends at 225, the right edge of
    // the panel. The LED's centre is 3 units into the gap, its middle.
    const float q = (203.0f - 24.0f) / 8.0f;
    expectPlacedAt (*v.knobs[7].slider, { 22 + 18 + 7 * q + 6, 68, q, 68 }, "level fader");
    EXPECT_FLOAT_EQ (v.ledBounds.getCentreX(), 22 + 18 + 7 * q + 3);

    // Box faces with many knobs take two rows and a smaller switch.
    s.choose (23);
    EXPECT_EQ (v.knobs[0].slider->getY(), 54);
    // Six knobs make two rows of three, so index 3 opens the second row.
    EXPECT_EQ (v.knobs[3].slider->getY(), 116);
    expectPlacedAt (*v.footswitch, { 98.5f, 241, 50, 50 }, "box switch");
}

TEST (SlotLayout, TinySlotsLayOutWithoutNegativeSizes)
{
    Slot s;
    // Starts at 0 to include the empty slot with its add button.
    for (int type = 0; type <= 24; ++type)
    {
        s.choose (type);
        for (auto size : { juce::Point<int> (1, 1), juce::Point<int> (10, 10), juce::Point<int> (30, 200) })
        {
            s.view.setSize (size.x, size.y);
            for (auto* child : s.view.getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << type;
            // The face is a float rectangle and not a component, so the loop over the children
            // does not cover it.
            EXPECT_GE (s.view.faceBounds.getWidth(), 0.0f);
            EXPECT_GE (s.view.faceBounds.getHeight(), 0.0f);
            (void) grivo::test::snapshot (s.view);
        }
    }
}

//==============================================================================
TEST (SlotDragAndDrop, DescriptionsNameAnotherSlotOrAreRefused)
{
    GrivoProcessor processor;
    SlotView slot (processor, 3);
    struct Case
    {
        const char* description;
        bool accepted;
    };
    // The slot under test has index 3, so it refuses its own description. Indices run from 0 to
    // 15, and the text must match exactly: a trailing space or leading zeros are refused.
    const Case cases[] {
        { "slot:2", true }, { "slot:0", true }, { "slot:15", true },
        { "slot:3", false }, { "slot:16", false }, { "slot:-1", false }, { "slot:x", false }, { "slot:", false },
        { "slot:2 ", false }, { "foo", false }, { "", false }, { "slot:002", false },
    };
    for (const auto& c : cases)
    {
        // There is no source component here, so the answer depends on the description alone.
        const juce::DragAndDropTarget::SourceDetails details (juce::var (c.description), nullptr, {});
        EXPECT_EQ (slot.isInterestedInDragSource (details), c.accepted) << c.description;
    }

    std::vector<std::pair<int, int>> swaps;
    slot.onSwap = [&] (int a, int b) { swaps.emplace_back (a, b); };
    const juce::DragAndDropTarget::SourceDetails fromSlot2 (juce::var ("slot:2"), nullptr, {});
    slot.itemDragEnter (fromSlot2);
    EXPECT_TRUE (slot.dragOver);
    slot.itemDragExit (fromSlot2);
    EXPECT_FALSE (slot.dragOver);
    slot.itemDragEnter (fromSlot2);
    // A drop is not followed by an exit here, so it has to clear the highlight itself.
    slot.itemDropped (fromSlot2);
    EXPECT_FALSE (slot.dragOver);
    // Dropping a slot on itself must not report a swap, even when the drop handler is called
    // directly; one swap is left, from 2 to 3.
    slot.itemDropped (juce::DragAndDropTarget::SourceDetails (juce::var ("slot:3"), nullptr, {}));
    ASSERT_EQ (swaps.size(), 1u);
    EXPECT_EQ (swaps[0], std::make_pair (2, 3));
}

TEST (SlotDragAndDrop, ADragStartsAfterSixUnitsAndOnlyFromAPedal)
{
    GrivoProcessor processor;
    StompView page (processor);
    page.setBounds (0, 0, 1068, 358);
    auto& slot = *page.slots[0];
    using grivo::test::mouseEventAt;
    const juce::Point<float> from (100, 150);

    // Each call is a fresh press at the same point followed by one move. The case that starts a
    // drag comes last, so no earlier drag can account for its result.
    auto dragBy = [&] (float dx)
    {
        slot.mouseDown (mouseEventAt (slot, from, from));
        slot.mouseDrag (mouseEventAt (slot, from + juce::Point<float> (dx, 0), from, true));
        return slot.dragStarted;
    };
    EXPECT_FALSE (dragBy (10)) << "an empty slot has nothing to drag";
    setRaw (processor, "slot1.type", 3.0f);
    EXPECT_FALSE (dragBy (5));
    EXPECT_TRUE (dragBy (6));
    EXPECT_EQ (slot.dragDescription(), "slot:0");
}

//==============================================================================
TEST (FetMeter, TheNeedleFollowsThisSlotsReadingsByTheMeterChoice)
{
    GrivoProcessor processor;
    // Index 1 goes with the "slot2" parameters and with element 1 of the processor's readings.
    SlotView fetSlot (processor, 1);
    SlotView other (processor, 0);
    setRaw (processor, "slot1.type", 6.0f);
    setRaw (processor, "slot2.type", 6.0f);
    ASSERT_NE (fetSlot.vuMeter, nullptr);

    struct Case
    {
        int meter;
        float reduction, level, target;
    };
    // Choice 0 shows the reduction as a negative value, choice 1 the level plus 18 and choice 2
    // the level plus 14, each limited to -22 to 3.5. So -30 gives -12 or -16, -60 with choice 1
    // gives -42 and stops at -22, and a reduction of -10 stops at 3.5.
    const Case cases[] {
        { 0, 30.0f, 0.0f, -22.0f }, { 0, 2.0f, 0.0f, -2.0f }, { 0, -10.0f, 0.0f, 3.5f }, { 0, 22.0f, 0.0f, -22.0f },
        { 1, 0.0f, -30.0f, -12.0f }, { 1, 0.0f, -60.0f, -22.0f }, { 2, 0.0f, -30.0f, -16.0f }, { 2, 0.0f, 0.0f, 3.5f },
    };
    for (const auto& c : cases)
    {
        setRaw (processor, "slot2.meter", (float) c.meter);
        processor.pedalGainReductionDb[1] = c.reduction;
        processor.pedalLevelDb[1] = c.level;
        // The other slot's readings must not reach this meter.
        processor.pedalGainReductionDb[0] = 5.0f;
        processor.pedalLevelDb[0] = 3.0f;
        EXPECT_FLOAT_EQ (fetSlot.meterTarget(), c.target) << c.meter << " " << c.reduction << " " << c.level;
    }

    // One tick moves the needle 28 % of the way.
    setRaw (processor, "slot2.meter", 0.0f);
    processor.pedalGainReductionDb[1] = 30.0f;
    fetSlot.vuMeter->levelDb = 0.0f;
    // Called by hand, so exactly one step is taken: 0.28 * -22 = -6.16.
    fetSlot.timerCallback();
    EXPECT_NEAR (fetSlot.vuMeter->levelDb, -6.16f, 1.0e-4f);
    // Close enough stays put.
    processor.pedalGainReductionDb[1] = 6.16f + 0.02f;
    fetSlot.timerCallback();
    EXPECT_NEAR (fetSlot.vuMeter->levelDb, -6.16f, 1.0e-4f);

    // A slot that is not the compressor has no meter and no timer.
    setRaw (processor, "slot1.type", 7.0f);
    EXPECT_EQ (other.vuMeter, nullptr);
    EXPECT_FALSE (other.isTimerRunning());
    // With the meter gone, a late tick has to return without touching it; reaching the end of the
    // test is the check.
    other.timerCallback();
}
} // namespace
} // namespace slot_view_test
