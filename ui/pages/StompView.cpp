/*
 * Lays out a board of sixteen pedal slots in a horizontally scrolling strip and shows them in
 * groups of four. All slots exist from construction on; adding or removing a group only changes
 * how many are visible. That number comes from the "stompSlots" property of the processor's state
 * and the highest slot holding a pedal, whichever needs more, and a timer recomputes it so that
 * changes made elsewhere are picked up. Dropping one pedal on another comes back through onSwap
 * and exchanges the parameters of the two slots; the slot views themselves never move.
 */
#include "ui/pages/StompView.h"

#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

namespace
{
constexpr int slotCount = 16;
constexpr int slotGap = 14;
constexpr int scrollBarThickness = 8;
// Room between the slots and the scroll bar, so that the bar runs clear of
// the pedals' lower edges and their shadows.
constexpr int scrollBarGap = 6;

// Integer division drops the remainder, so 7 gives 4 and 3 gives 0; callers supply the lower bound
// of four.
int floorToGroup (int n) { return (n / 4) * 4; }
} // namespace

StompView::StompView (GrivoProcessor& p) : processor (p)
{
    for (int i = 0; i < slotCount; ++i)
    {
        auto slot = std::make_unique<SlotView> (processor, i);
        slot->onSwap = [this] (int a, int b) { swapSlots (a, b); };
        strip.addChildComponent (*slot);
        // The strip keeps plain pointers for painting its arrows, while ownership goes to slots on
        // the next line, so the pointer has to be taken before the move.
        strip.slotViews.push_back (slot.get());
        slots.push_back (std::move (slot));
    }

    viewport.setViewedComponent (&strip, false);
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setSingleStepSizes (40, 40);
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, col::mute.withAlpha ((juce::uint8) 0x8c));

    addAndMakeVisible (viewport);
    addAndMakeVisible (addSlotsButton);
    addChildComponent (removeSlotsButton);
    addSlotsButton.setButtonText (grivo::tr ("+ 4 SLOTS"));
    addSlotsButton.setTooltip (grivo::tr ("Add four more slots (scroll right to see them)"));
    removeSlotsButton.setButtonText (grivo::tr ("- 4 SLOTS"));
    removeSlotsButton.setTooltip (grivo::tr ("Remove the last four slots (only when they are empty)"));
    addSlotsButton.onClick = [this] { addSlots(); };
    removeSlotsButton.onClick = [this] { removeSlots(); };

    const int stored = processor.parameters.state.getProperty ("stompSlots", 4);
    // neededSlots is at least 4 and a multiple of 4, which makes it the lower bound here: a stored
    // 10 with no pedals shows 8, a stored 0 shows 4.
    visibleSlots = juce::jmin (floorToGroup (juce::jmax (neededSlots(), stored)), 16);
    startTimer (200);
}

StompView::~StompView()
{
    // The timer callback lays out the slots, so it stops before they are destroyed.
    stopTimer();
    slots.clear();
}

// Rounds the highest occupied slot up to a full group. With no pedal, highest stays -1, and as
// division truncates towards zero the result is 4; a pedal at index 4 gives 8. Gaps do not matter,
// only the last pedal does.
int StompView::neededSlots() const
{
    int highest = -1;
    for (int i = 0; i < slotCount; ++i)
        if (auto* type = processor.parameters.getRawParameterValue ("slot" + juce::String (i + 1) + ".type"))
            if (juce::roundToInt (type->load()) >= 1)
                highest = i;
    return (highest / 4) * 4 + 4;
}

void StompView::layoutStrip()
{
    const int vw = viewport.getWidth();
    int vh = viewport.getHeight();
    // More than one group scrolls, and the scroll bar then takes its height.
    if (visibleSlots > 4)
        vh -= scrollBarThickness + scrollBarGap;
    vh = juce::jmax (vh, 0);

    // Four slots and three gaps fill the viewport: at a width of 1000 a slot is (1000 - 42) / 4 =
    // 239 wide, and slots start every 253 pixels.
    const int sw = juce::jmax ((vw - 3 * slotGap) / 4, 0);
    strip.visible = visibleSlots;
    // The current position is passed back because the viewport scrolls by moving the strip;
    // setting it to zero would jump to the start on each layout.
    strip.setBounds (strip.getX(), strip.getY(), juce::jmax (visibleSlots * (sw + slotGap) - slotGap, 0), vh);
    for (int j = 0; j < slotCount; ++j)
    {
        auto& slot = *slots[(size_t) j];
        slot.setVisible (j < visibleSlots);
        if (j < visibleSlots)
            slot.setBounds (j * (sw + slotGap), 0, sw, vh);
    }
    strip.repaint();
}

void StompView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int span = juce::jmax (w - 32, 0);
    const int bw = juce::jmin (span, 86);
    addSlotsButton.setBounds (w - 16 - bw, h - 22, bw, 20);
    // Places the second button from the right edge inwards: at w = 400, r is 368 - 86 - 6 = 276,
    // so the button spans 206 to 292, six pixels short of the add button at 298. In a narrow view
    // it shrinks to nothing first.
    const int r = span - bw - juce::jmin (span - bw, 6);
    const int removeWidth = juce::jmin (r, 86);
    removeSlotsButton.setBounds (r - removeWidth + 16, h - 22, removeWidth, 20);
    viewport.setBounds (18, 28, juce::jmax (w - 36, 0), juce::jmax (h - 56, 0));
    // Must follow the viewport's new bounds, from which the slot sizes are computed.
    layoutStrip();
}

void StompView::paint (juce::Graphics& g)
{
    // The board's well, its heading and its hint change only with the size,
    // the pixel scale and the typeface; the pedals paint themselves over it.
    boardPicture.draw (g, getWidth(), getHeight(), grivo::uiTypefaceName(),
                       [this] (juce::Graphics& picture) { paintBoard (picture); });
}

void StompView::paintBoard (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (col::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);
    g.setColour (col::line);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 12.0f, 1.0f);

    g.setColour (juce::Colour (0xff151416));
    g.fillRoundedRectangle (10.0f, 26.0f, juce::jmax (w - 20.0f, 0.0f), juce::jmax (h - 52.0f, 0.0f), 8.0f);

    // A faint ruling gives the well the texture of a board's carpet.
    if (h - 26.0f > 32.0f && w - 32.0f > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
        for (float y = 32.0f; y < h - 26.0f; y += 6.0f)
            g.fillRect (16.0f, y, w - 32.0f, 1.0f);
    }

    const int wi = getWidth(), hi = getHeight();
    g.setColour (col::mute);
    g.setFont (uiFont (11.5f, true));
    g.drawText ("GUITAR  >", juce::Rectangle<int> (16, 0, juce::jmax (wi - 16, 0), 24), juce::Justification::centredLeft, true);
    g.drawText (">  AMP", juce::Rectangle<int> (0, 0, juce::jmax (wi - 16, 0), 24), juce::Justification::centredRight, true);

    g.setFont (uiFont (11.0f, false));
    // The hint ends 200 pixels from the right edge, just clear of the two buttons, which reach 194
    // pixels in.
    g.drawText (grivo::tr ("Pedals run left to right into the amp. Drag a pedal to another slot to move it; click its name to change it; x removes it."),
                juce::Rectangle<int> (60, hi - 24, juce::jmax (juce::jmax (wi - 200, 0) - 60, 0), 24),
                juce::Justification::centred, true);
}

void StompView::Strip::paint (juce::Graphics& g)
{
    g.setColour (col::mute.withAlpha ((juce::uint8) 0x99));
    for (int k = 1; k < visible && k < (int) slotViews.size(); ++k)
    {
        const auto left = slotViews[(size_t) k - 1]->getBounds(), right = slotViews[(size_t) k]->getBounds();
        // Centres the arrow in the gap: with edges at 239 and 253, gx is 246 and the arrow runs
        // from 242 to 251.
        const float gx = (float) (left.getRight() + right.getX()) / 2.0f;
        const float cy = (float) left.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (gx - 4.0f, cy - 6.0f, gx - 4.0f, cy + 6.0f, gx + 5.0f, cy);
        g.fillPath (arrow);
    }
}

void StompView::timerCallback()
{
    const int needed = neededSlots();
    const int stored = processor.parameters.state.getProperty ("stompSlots", 4);
    // The property is not written back here, so a view widened by a pedal in a later group returns
    // to the stored count once that pedal is gone.
    const int v = juce::jmin (juce::jmax (floorToGroup (stored), needed), 16);
    if (v != visibleSlots)
    {
        visibleSlots = v;
        layoutStrip();
    }
    removeSlotsButton.setVisible (needed < visibleSlots);
    addSlotsButton.setEnabled (visibleSlots < 16);
}

void StompView::setStompSlots (int count)
{
    // Without undo: how many slots show is a view setting, not an edit.
    processor.parameters.state.setProperty ("stompSlots", count, nullptr);
}

void StompView::addSlots()
{
    const int v = juce::jlimit (4, 16, ((visibleSlots + 4) / 4) * 4);
    // Stored even when the count is unchanged; without it the next timer tick would undo the new
    // count.
    setStompSlots (v);
    if (v != visibleSlots)
    {
        visibleSlots = v;
        layoutStrip();
    }
    const int firstOfLastGroup = slots[(size_t) (visibleSlots - 4)]->getX();
    // Reads positions that layoutStrip has just set. With 8 slots in a 1000 pixel viewport the
    // last group starts at 1012, but the strip is 2010 wide, so the view stops at 1010.
    const int x = juce::jmax (0, juce::jmin (strip.getWidth() - viewport.getViewWidth(), firstOfLastGroup));
    viewport.setViewPosition (x, viewport.getViewPositionY());
}

void StompView::removeSlots()
{
    // Checks the pedals afresh, since the button's visibility can lag behind them by a timer
    // interval.
    if (visibleSlots <= 4 || neededSlots() >= visibleSlots)
        return;
    const int v = juce::jlimit (4, 16, floorToGroup (visibleSlots) - 4);
    setStompSlots (v);
    if (v != visibleSlots)
    {
        visibleSlots = v;
        layoutStrip();
    }
}

void StompView::swapSlots (int a, int b)
{
    if (a < 0 || a >= slotCount || b < 0 || b >= slotCount)
        return;

    // The types go last: by the time a slot rebuilds for its new pedal, every
    // knob, ratio, meter and on value already stands in its new place.
    static const char* const suffixes[] { ".k1", ".k2", ".k3", ".k4", ".k5", ".k6", ".k7", ".k8",
                                          ".ratio", ".meter", ".on", ".type" };
    auto& tree = processor.parameters;
    const auto nameA = "slot" + juce::String (a + 1), nameB = "slot" + juce::String (b + 1);
    auto set = [] (juce::RangedAudioParameter& parameter, float normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    };
    for (const auto* suffix : suffixes)
    {
        auto* pa = tree.getParameter (nameA + suffix);
        auto* pb = tree.getParameter (nameB + suffix);
        // A pair is exchanged whole or not at all, so a value is never copied to one side only.
        if (pa == nullptr || pb == nullptr)
            continue;
        // Both values are read before either is written, or the second slot would get its own
        // value back. They are normalised, so a suffix needs the same range in both slots.
        const float va = pa->getValue(), vb = pb->getValue();
        set (*pa, vb);
        set (*pb, va);
    }
}
