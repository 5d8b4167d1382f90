// Every control and indicator of the window follows a value changed outside
// it, while it is open: by the host (automation) and by a state restore. A
// pedal rocker that no longer heard its parameter, or a face that kept its
// old picture, showed the old position until the window was reopened. The
// screen is what a window shows, which repaints only the areas asked for: a
// view that draws the new value in a fresh snapshot but asks for no repaint
// of it stays old there.
#include "support/EditorFixture.h"
#include "support/RepaintRecorder.h"
#include "support/UiTestSupport.h"

#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/SlotView.h"
#include "ui/pages/StompView.h"

namespace outside_changes_test
{
class OutsideChanges : public EditorTest
{
protected:
    // How many pixels of the area differ between two pictures of the window.
    static int changedIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        area = area.getIntersection (a.getBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return changed;
    }

    juce::MemoryBlock state() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }
};

TEST_F (OutsideChanges, EveryControlAndIndicatorDrawsAValueSetFromOutside)
{
    // The filter pedal with its two mode rockers and its power rocker in the
    // first slot, the wah (a treadle) in the second.
    setRaw ("slot1.type", 17.0f);
    setRaw ("slot2.type", 11.0f);
    auto& e = open();
    e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    grivo::test::RepaintRecorder window (e);
    // The screen, which showed `before`, after repainting what was asked
    // since: the fresh picture `now`.
    auto expectScreenShows = [&window] (const juce::Image& before, const juce::Image& now, const char* when)
    {
        EXPECT_EQ (changedIn (window.screen (before, now, 1.0f), now, now.getBounds()), 0) << when << ": the screen kept the old picture";
        window.forget();
    };
    auto areaOf = [&e] (juce::Component& c) { return e.getLocalArea (&c, c.getLocalBounds()); };
    auto slot = [&e] (int i) -> juce::Component& { return *e.stompView->slots[(size_t) i]; };
    const auto& amp = processor->ampInfos[(size_t) juce::roundToInt (raw ("amp"))];
    juce::String ampKnob;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID().startsWith (amp.id + "."))
        {
            ampKnob = ranged->getParameterID();
            break;
        }
    ASSERT_TRUE (ampKnob.isNotEmpty());

    enum Page { stomp = 0, ampPage = 1, cab = 2 };
    struct Row
    {
        const char* what;
        Page page;
        juce::String id;
        float value; // on 0..1; below 0: the other end from where it stands
        std::function<juce::Rectangle<int>()> area;
    };
    const Row rows[] = {
        { "input knob", ampPage, "input", 0.9f, [&] { return areaOf (e.inputKnob); } },
        { "gate knob", ampPage, "gate", 0.8f, [&] { return areaOf (e.gateKnob); } },
        { "output knob", ampPage, "output", 0.1f, [&] { return areaOf (e.outputKnob); } },
        { "limiter", ampPage, "limiter", -1.0f, [&] { return areaOf (e.limiterToggle); } },
        { "dual mono", ampPage, "dualmono", -1.0f, [&] { return areaOf (e.dualMonoToggle); } },
        { "cabinet list", ampPage, "cab", 0.7f, [&] { return areaOf (e.cabBox); } },
        { "amplifier list", ampPage, "amp", 0.6f, [&] { return areaOf (e.ampBox); } },
        { "amplifier knob", ampPage, ampKnob, 0.95f, [&] { return areaOf (*e.ampPanel); } },
        { "bypass tag", ampPage, "bypass", -1.0f, [&] { return e.getLocalBounds().withHeight (60); } },
        { "pedal mode rocker", stomp, "slot1.k4", -1.0f, [&] { return areaOf (slot (0)); } },
        { "pedal second rocker", stomp, "slot1.k5", -1.0f, [&] { return areaOf (slot (0)); } },
        { "pedal power rocker", stomp, "slot1.on", -1.0f, [&] { return areaOf (slot (0)); } },
        { "pedal knob", stomp, "slot1.k1", 0.9f, [&] { return areaOf (slot (0)); } },
        { "wah treadle", stomp, "slot2.k1", 0.95f, [&] { return areaOf (slot (1)); } },
        { "wah switch", stomp, "slot2.on", -1.0f, [&] { return areaOf (slot (1)); } },
        { "pedal type", stomp, "slot2.type", 0.3f, [&] { return areaOf (slot (1)); } },
        { "mic blend", cab, "mic.blend", 0.9f, [&] { return areaOf (*e.cabView); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& p = parameter (row.id.toRawUTF8());
        e.showPage (row.page);
        e.timerCallback();
        const auto saved = state();
        const auto before = snapshot();
        window.forget();
        const auto was = p.getValue();
        const auto value = row.value >= 0.0f ? row.value : (was >= 0.5f ? 0.0f : 1.0f);
        ASSERT_GT (std::abs (p.convertFrom0to1 (value) - p.convertFrom0to1 (was)), 0.0f) << "the premise: a new value";

        // The host moves it.
        p.setValueNotifyingHost (value);
        e.timerCallback();
        const auto moved = snapshot();
        EXPECT_GT (changedIn (before, moved, row.area()), 0) << "the host's change was not drawn";
        expectScreenShows (before, moved, "moved");

        // A state restore moves it back: drawn as it was.
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        e.timerCallback();
        EXPECT_FLOAT_EQ (p.getValue(), was);
        const auto restored = snapshot();
        EXPECT_EQ (changedIn (before, restored, row.area()), 0) << "the restored value was not drawn";
        expectScreenShows (moved, restored, "restored");

        // And the restored state's value reaches it too (not only a move back).
        p.setValueNotifyingHost (value);
        const auto movedState = state();
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        e.timerCallback();
        const auto back = snapshot();
        expectScreenShows (restored, back, "moved and restored before the window's timer");
        processor->setStateInformation (movedState.getData(), (int) movedState.getSize());
        e.timerCallback();
        const auto restoredMoved = snapshot();
        EXPECT_EQ (changedIn (moved, restoredMoved, row.area()), 0) << "a restored state's value was not drawn";
        expectScreenShows (back, restoredMoved, "the moved state restored");
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        e.timerCallback();
    }
}
} // namespace outside_changes_test
