/*
 * Shows one slot of the pedal board and builds its controls from the pedalDefs() entry that the
 * slot's type parameter picks, counted from 1, with 0 for an empty slot. Choosing or removing a
 * pedal just writes parameters; the type's attachment then calls rebuild(), which replaces the
 * controls and ends in resized(), where the pedal's face decides each position. The order in which
 * rebuild() fills knobs and rockers is the order resized() places them by, so the two must be
 * changed together. Slots are also drag sources and drop targets that report an exchange through
 * onSwap. A timer runs for the one face with a VU meter.
 */
#include "ui/pages/SlotView.h"

#include "amp/pedals/PedalDefs.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/StompView.h"
#include "ui/widgets/Footswitch.h"
#include "ui/widgets/PedalRocker.h"
#include "ui/widgets/SegmentedChoice.h"
#include "ui/widgets/StackButtons.h"
#include "ui/widgets/VuMeter.h"

#include <cmath>
#include <optional>

namespace
{
using R = juce::Rectangle<float>;

using stompui::isCompact;

// The knob painter's style for a pedal's rotary knobs.
int knobStyleFor (PedalFace face)
{
    // These faces are settled before isCompact() is asked, so it decides for the remaining ones
    // alone.
    if (face == PedalFace::roundFuzz || face == PedalFace::green808)
        return 3;
    if (face == PedalFace::silverBoost)
        return 7;
    return isCompact (face) ? 4 : 5;
}

// The rocker colour for a knob that the pedal throws with a rocker rather
// than turns, or none.
std::optional<juce::Colour> rockerColourFor (PedalFace face, int knob)
{
    // Knobs are counted from 0. The answer picks the kind of control as well as its colour: a
    // rocker goes into its own list and takes no place among the knobs. Rocker knobs therefore
    // have to follow the turning ones in a pedal's definition, or the positions in knobs would no
    // longer match the definition's numbers.
    if (face == PedalFace::swirlVibe && knob == 3)
        return juce::Colour (0xfff1ede4);
    if (face == PedalFace::chromeFilter && knob == 3)
        return juce::Colour (0xff6fa9c8);
    if (face == PedalFace::chromeFilter && knob >= 4)
        return juce::Colour (0xff9a958c);
    return std::nullopt;
}

bool isTreadle (PedalFace face, int knob)
{
    // A treadle is an undrawn vertical slider laid over the part of the face that shows the foot
    // control.
    return (face == PedalFace::blackWah || face == PedalFace::swirlVibe) && knob == 0;
}

juce::String faderText (double v)
{
    // The middle of the scale is 0 dB and each unit is worth 3 dB: 7 reads "+6.0 dB" and 0 reads
    // "-15.0 dB". The plus sign waits for 0.05, so a value that rounds to 0.0 does not get one.
    const auto db = (v - 5.0) * 3.0;
    return (db > 0.05 ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String wahText (double v)
{
    // The last 0.3 at either end reads as a name, so the pedal need not be exactly at its stop.
    if (v < 0.3)
        return "Heel";
    if (v > 9.7)
        return "Toe";
    return juce::String (v, 1);
}

// Also the highest valid type, since types count from 1.
int pedalCount() { return (int) pedalDefs().size(); }
} // namespace

//==============================================================================
SlotView::NameButton::NameButton() : juce::Button ("pedal") {}

// slotIndex counts from 0 while parameter names count from 1: index 0 uses the prefix "slot1".
SlotView::SlotView (GrivoProcessor& p, int slotIndex)
    : processor (p), index (slotIndex), slotName ("slot" + juce::String (slotIndex + 1))
{
    // Added hidden; rebuild() decides which of the three to show.
    addChildComponent (addButton);
    addChildComponent (removeButton);
    addChildComponent (nameButton);
    addButton.setButtonText (grivo::tr ("+  ADD PEDAL"));
    removeButton.setButtonText ("x");
    removeButton.setTooltip (grivo::tr ("Remove pedal"));
    nameButton.setTooltip (grivo::tr ("Change or remove this pedal"));
    nameButton.slotNumber = juce::String (index + 1);
    addButton.onClick = [this] { choosePedal (&addButton); };
    nameButton.onClick = [this] { choosePedal (&nameButton); };
    // Writes the parameter and leaves the rest to its callback. rebuild() hides this button but
    // does not delete it, so it may run during the click.
    removeButton.onClick = [this] { setParam (slotName + ".type", 0.0f); };

    if (auto* typeParameter = processor.parameters.getParameter (slotName + ".type"))
    {
        typeAttachment = std::make_unique<juce::ParameterAttachment> (
            *typeParameter,
            [this] (float value)
            {
                const auto t = juce::roundToInt (value);
                // Rebuilding destroys the controls, so a report of the type already shown must not
                // cause it.
                if (t != type)
                {
                    type = t;
                    rebuild();
                }
            },
            processor.parameters.undoManager);
        // The attachment has not reported a value yet, so the type is read directly. getValue() is
        // normalised and has to be converted back to a pedal number.
        type = juce::roundToInt (typeParameter->convertFrom0to1 (typeParameter->getValue()));
    }
    rebuild();
}

SlotView::~SlotView()
{
    // Ends the callbacks before the meter they move is destroyed.
    stopTimer();
}

//==============================================================================
void SlotView::rebuild()
{
    // An attachment refers to its slider, so all of them go first, while the sliders still exist
    // and whatever the order of Knob's members.
    for (auto& knob : knobs)
        knob.attachment.reset();
    knobs.clear();
    rockers.clear();
    footswitch.reset();
    brightChoice.reset();
    ratioButtons.reset();
    meterButtons.reset();
    vuMeter.reset();
    // The last pedal may have had the meter; the timer is started again below if the new one has
    // it too.
    stopTimer();

    // Covers an empty slot and a number beyond the list, which would otherwise index past its end.
    // This path returns early and so lays out and repaints for itself.
    if (type <= 0 || type > pedalCount())
    {
        addButton.setVisible (true);
        nameButton.setVisible (false);
        removeButton.setVisible (false);
        nameButton.pedalName = {};
        nameButton.repaint();
        resized();
        repaint();
        return;
    }

    addButton.setVisible (false);
    nameButton.setVisible (true);
    removeButton.setVisible (true);
    const auto& def = pedalDefs()[(size_t) (type - 1)];
    nameButton.pedalName = juce::String (def.name);
    nameButton.repaint();

    auto& tree = processor.parameters;
    const auto& look = def.look;
    const auto face = def.face;

    for (size_t i = 0; i < def.knobs.size(); ++i)
    {
        const int k = (int) i;
        // Parameters count from k1, so knob 0 is "slot1.k1" in the first slot. The pointer can be
        // null.
        auto* parameter = tree.getParameter (slotName + ".k" + juce::String (k + 1));

        if (const auto rockerColour = rockerColourFor (face, k))
        {
            // A rocker cannot exist without its parameter. A slider below can, and then stays
            // unattached.
            if (parameter == nullptr)
                continue;
            auto rocker = std::make_unique<PedalRocker> (*parameter, *rockerColour);
            rocker->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            // The face prints the position it stands at brighter.
            rocker->onChange = [this] { repaint(); };
            addAndMakeVisible (*rocker);
            rockers.push_back (std::move (rocker));
            continue;
        }

        Knob knob;
        knob.label = juce::String (def.knobs[i].label);
        const bool treadle = isTreadle (face, k);
        const bool fader = face == PedalFace::equaliser;
        if (treadle || fader)
        {
            knob.slider = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            knob.slider->getProperties().set ("style", fader ? "fader" : "hidden");
        }
        else
        {
            knob.slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
            // The same 270 degree sweep as 1.25 to 2.75 pi, stopping at both ends.
            knob.slider->setRotaryParameters (3.9269910f, 8.6393805f, true);
            auto& props = knob.slider->getProperties();
            props.set ("style", "amp");
            // Stored as 64-bit integers because an opaque ARGB value such as 0xff2a2a2c does not
            // fit a signed 32-bit one.
            props.set ("ink", (juce::int64) look.inkColour);
            props.set ("cap", (juce::int64) 0xff2a2a2c);
            props.set ("kstyle", knobStyleFor (face));
            // Knobs with their shadows and scales are costly to draw: each
            // keeps its picture until its value changes, so a scroll across
            // the board redraws only the faces.
            knob.slider->setBufferedToImage (true);
        }
        auto& slider = *knob.slider;
        // While the constructor runs the slot has no parent yet, so this may name the slot itself;
        // parentHierarchyChanged() sets it again later.
        slider.setPopupDisplayEnabled (true, true, valuePopupParent(), 2000);
        if (treadle)
        {
            slider.setMouseDragSensitivity (180);
            slider.setVelocityBasedMode (false);
            slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
            // The face draws where the treadle stands.
            slider.onValueChange = [this] { repaint(); };
            slider.setTooltip (face == PedalFace::blackWah
                                   ? grivo::tr ("Drag the pedal up / down. Automate PEDAL in your DAW, or map a MIDI expression pedal to it.")
                                   : grivo::tr ("SPEED: drag the foot control up / down."));
        }
        slider.setName (knob.label);
        addAndMakeVisible (slider);

        if (parameter != nullptr)
        {
            knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
            // The attachment installs the parameter's own texts and default;
            // these pedals show their own.
            if (fader)
            {
                slider.textFromValueFunction = faderText;
                // A double click brings the fader back to 5, which faderText() shows as 0 dB.
                slider.setDoubleClickReturnValue (true, 5.0);
            }
            else if (treadle && face == PedalFace::blackWah)
            {
                slider.textFromValueFunction = wahText;
            }
            else if (treadle)
            {
                slider.textFromValueFunction = [] (double v) { return "Speed " + juce::String (v, 1); };
            }
        }
        // Moving the knob into the list is harmless to the attachment: the slider lives on the
        // heap and keeps its address.
        knobs.push_back (std::move (knob));
    }

    if (face == PedalFace::silverBoost)
        if (auto* bright = tree.getParameter ("boost.bright"))
        {
            // This parameter carries no slot prefix, so slots that hold this pedal all show and
            // move the same switch.
            brightChoice = std::make_unique<SegmentedChoice> (*bright, juce::StringArray { "NORMAL", "BRIGHT" }, false);
            addAndMakeVisible (*brightChoice);
        }

    if (face == PedalFace::fet76)
    {
        if (auto* ratio = tree.getParameter (slotName + ".ratio"))
        {
            // A button's place in the list is the value it stands for, which is why
            // applyMenuResult() can reset the ratio to the first with 0.
            ratioButtons = std::make_unique<StackButtons> (*ratio, juce::StringArray { "4", "8", "12", "20", "ALL" }, true);
            ratioButtons->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            addAndMakeVisible (*ratioButtons);
        }
        if (auto* meter = tree.getParameter (slotName + ".meter"))
        {
            // meterTarget() relies on this order: 0 is gain reduction, 1 is "+4" and 2 is "+8".
            meterButtons = std::make_unique<StackButtons> (*meter, juce::StringArray { "GR", "+4", "+8" }, false);
            meterButtons->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            addAndMakeVisible (*meterButtons);
        }
        vuMeter = std::make_unique<VuMeter>();
        addAndMakeVisible (*vuMeter);
        // About 30 steps a second. The smoothing in timerCallback() is per step, so another
        // interval would change the needle's speed.
        startTimer (33);
    }

    if (auto* on = tree.getParameter (slotName + ".on"))
    {
        if (face == PedalFace::chromeFilter)
        {
            // A second control on the same parameter as the footswitch; each follows the other
            // through it. It is added after the knobs' rockers, and resized() counts on it coming
            // last.
            auto power = std::make_unique<PedalRocker> (*on, juce::Colour (0xffd8382e));
            power->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            power->onChange = [this] { repaint(); };
            addAndMakeVisible (*power);
            rockers.push_back (std::move (power));
        }
        footswitch = std::make_unique<Footswitch> (*on);
        footswitch->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        footswitch->plateLook = isCompact (face);
        footswitch->buttonLook = face == PedalFace::green808;
        footswitch->hidden = face == PedalFace::blackWah || face == PedalFace::swirlVibe;
        // The face's LED follows the switch.
        footswitch->onChange = [this] { repaint(); };
        addAndMakeVisible (*footswitch);
    }

    // Called by hand because the slot's own size has not changed, so nothing else would give the
    // new controls their bounds.
    resized();
    repaint();
}

juce::Component* SlotView::valuePopupParent()
{
    // The page is preferred as parent for the value bubbles; outside one they go to the outermost
    // component.
    if (auto* page = findParentComponentOfClass<StompView>())
        return page;
    return getTopLevelComponent();
}

void SlotView::parentHierarchyChanged()
{
    // Sliders made before the slot joined a page were given another parent, so each is told the
    // new one.
    auto* parent = valuePopupParent();
    for (auto& knob : knobs)
        if (knob.slider != nullptr)
            knob.slider->setPopupDisplayEnabled (true, true, parent, 2000);
}

//==============================================================================
void SlotView::resized()
{
    // First the header strip, then the face's rectangle, then the controls inside it. Many later
    // positions are fixed distances from the face's edges, so sizes that could turn negative in a
    // small slot are clamped.
    const float w = (float) getWidth(), h = (float) getHeight();
    const int wi = getWidth(), hi = getHeight();

    const int hh = juce::jmin (hi, 24);
    // The remove button takes at most 28 at the right, and the name gets up to 190 of what is left
    // after a gap of 6. In a slot 200 wide the name spans 8 to 158 and the button 164 to 192.
    const int r = juce::jmin (juce::jmax (wi - 16, 0), 28);
    removeButton.setBounds (wi - 8 - r, 0, r, hh);
    const int n = juce::jmax (0, juce::jmin (juce::jmax (wi - 16, 0) - r - 6, 190));
    nameButton.setBounds (8, 0, n, hh);
    const int a = juce::jmax (0, juce::jmin (wi - 20, 150));
    addButton.setBounds ((wi - a) / 2, hh + (hi - hh - 40) / 2, a, 40);

    // Cleared at each layout, so that a value set by the previous face does not survive into one
    // that never sets it. A centreKnob of -1 means none.
    plateTop = logoY = seamY = titleY = 0.0f;
    treadleBounds = eqBounds = windowBounds = {};
    centreKnob = -1;
    faceBounds = ledBounds = {};

    if (type <= 0 || type > pedalCount())
        return;

    // The room for the face: 8 free at the sides, 4 above and below. A slot of 200 by 300 leaves
    // 184 by 268.
    const float x0 = 8.0f, y0 = (float) hh + 4.0f;
    const float aw = juce::jmax (w - 16.0f, 0.0f), ah = juce::jmax (h - (float) hh - 8.0f, 0.0f);

    float fx = x0, fy = y0, fw = aw, fh = ah;
    const auto& def = pedalDefs()[(size_t) (type - 1)];
    const auto face = def.face;
    if (def.look.round)
    {
        // A square whose side is also the diameter. For 184 by 268 it is the smaller of 230.5 and
        // 184, and 30 per cent of the spare height goes above it: 0.3 * 84 = 25.2.
        fw = fh = juce::jmin (0.86f * ah, aw);
        fx = x0 + aw / 2.0f - fw / 2.0f;
        fy = y0 + 0.3f * (ah - fw);
    }
    else if (face == PedalFace::silverBoost)
    {
        fw = 0.62f * aw;
        fx = x0 + (aw - fw) / 2.0f;
    }
    else if (face == PedalFace::blackWah)
    {
        // Kept narrow so that there is room beside the body for the second knob. For 184 by 268
        // the width is the smaller of 112.6 and 103.
        fw = juce::jmin (0.42f * ah, 0.56f * aw);
        fx = x0 + (aw - fw) / 2.0f;
    }
    faceBounds = { fx, fy, fw, fh };
    const float cx = fx + fw / 2.0f;
    const float fr = fx + fw, fb = fy + fh;

    // A starting place for the LED. Most faces move it below; the faces with plain rows of knobs
    // keep it.
    ledBounds = face == PedalFace::roundFuzz ? R (cx - 6.0f, fy + 0.09f * fw - 6.0f, 12.0f, 12.0f) : R (cx - 6.0f, fy + 12.0f, 12.0f, 12.0f);

    const int count = (int) knobs.size();
    // Accepts null because the optional controls exist just for certain faces, and only if their
    // parameter was found.
    auto place = [] (juce::Component* c, R bounds)
    {
        if (c != nullptr)
            c->setBounds (bounds.toNearestInt());
    };
    // k is the position in knobs. One past the end is skipped, so a face may ask for more knobs
    // than the pedal has.
    auto knob = [this, count, &place] (int k, R bounds)
    {
        if (k < count)
            place (knobs[(size_t) k].slider.get(), bounds);
    };
    // k counts the rockers in the order they were built, not the pedal's knob numbers.
    auto rocker = [this, &place] (int k, R bounds)
    {
        if (k < (int) rockers.size())
            place (rockers[(size_t) k].get(), bounds);
    };
    auto nonNegative = [] (R bounds)
    {
        return R (bounds.getX(), bounds.getY(), juce::jmax (bounds.getWidth(), 0.0f), juce::jmax (bounds.getHeight(), 0.0f));
    };
    // Two knobs beside each other and a smaller one between and below them.
    auto compactKnobs = [&]
    {
        ledBounds = { cx - 3.5f, fy + 16.5f, 7.0f, 7.0f };
        if (count == 4)
        {
            // Four knobs of 40 centred at 15, 38.3, 61.6 and 84.9 per cent of the width.
            for (int k = 0; k < 4; ++k)
                knob (k, { fx + (0.15f + 0.233f * (float) k) * fw - 20.0f, fy + 35.0f, 40.0f, 40.0f });
        }
        else if (count == 3)
        {
            centreKnob = def.centreKnob;
            // The definition names the middle knob; the first of the others goes left and the
            // second right. With centreKnob 1, knob 0 is left and 2 right; with 0, knob 1 is left.
            // The definition must name one of 0 to 2, since there are just two outer places.
            int outer = 0;
            for (int k = 0; k < 3; ++k)
            {
                if (k == centreKnob)
                {
                    knob (k, { cx - 19.0f, fy + 50.0f, 38.0f, 38.0f });
                    continue;
                }
                knob (k, { fx + (outer == 0 ? 0.23f : 0.77f) * fw - 25.0f, fy + 20.0f, 50.0f, 50.0f });
                ++outer;
            }
        }
        else
        {
            for (int k = 0; k < count && k < 2; ++k)
                knob (k, { fx + (k == 0 ? 0.23f : 0.77f) * fw - 25.0f, fy + 20.0f, 50.0f, 50.0f });
        }
        seamY = fy + 116.0f;
        // The plate starts 182 down and ends 12 above the face's bottom edge: 182 + (fh - 194) =
        // fh - 12.
        place (footswitch.get(), nonNegative ({ fx + 14.0f, fy + 182.0f, fw - 28.0f, fh - 194.0f }));
    };

    switch (face)
    {
        case PedalFace::hammertone:
        {
            if (count == 1)
                knob (0, { cx - 43.0f, fy + 8.0f, 86.0f, 86.0f });
            else
                for (int k = 0; k < count && k < 2; ++k)
                    knob (k, { fx + (k == 0 ? 0.28f : 0.72f) * fw - 43.0f, fy + 8.0f, 86.0f, 86.0f });
            // LED and footswitch hang from the logo line, so moving this line moves all three.
            logoY = fy + 124.0f;
            ledBounds = { cx - 4.0f, logoY + 28.0f, 8.0f, 8.0f };
            place (footswitch.get(), { cx - 24.0f, logoY + 48.0f, 48.0f, 48.0f });
            break;
        }
        case PedalFace::roundFuzz:
        {
            // The middle of the disc. The centres are fractions of the diameter while the controls
            // keep fixed sizes: at 184 the knobs sit 55.2 to either side and 14.7 above the
            // middle, and the switch 47.8 below it.
            const float my = fy + fw / 2.0f;
            knob (0, { cx - 0.3f * fw - 20.0f, my - 0.08f * fw - 20.0f, 40.0f, 40.0f });
            knob (1, { cx + 0.3f * fw - 20.0f, my - 0.08f * fw - 20.0f, 40.0f, 40.0f });
            ledBounds = { cx - 3.5f, my - 0.3f * fw - 3.5f, 7.0f, 7.0f };
            place (footswitch.get(), { cx - 16.0f, my + 0.26f * fw - 16.0f, 32.0f, 32.0f });
            break;
        }
        case PedalFace::green808:
        {
            ledBounds = { cx - 4.0f, fy + 12.0f, 8.0f, 8.0f };
            if (count == 3)
            {
                knob (0, { fx + 0.22f * fw - 23.0f, fy + 14.0f, 46.0f, 46.0f });
                knob (1, { cx - 23.0f, fy + 48.0f, 46.0f, 46.0f });
                knob (2, { fx + 0.78f * fw - 23.0f, fy + 14.0f, 46.0f, 46.0f });
            }
            plateTop = fy + 112.0f;
            // The height is the smaller of 54 and what leaves 16 free below the switch, so a short
            // face shrinks it.
            place (footswitch.get(),
                   nonNegative ({ cx - 30.0f, plateTop + 50.0f, 60.0f, juce::jmin (fb - plateTop - 66.0f, 54.0f) }));
            break;
        }
        case PedalFace::silverBoost:
        {
            // q is half of 0.94 s, which comes to 0.27 of the face's width. The knob's centre lies
            // q below the line at fy + 16, and the LED and title hang from the end of that circle
            // at 2 q. A face 114 wide gives s = 65.5 and q = 30.8.
            const float s = 0.54f * fw / 0.94f, q = 0.47f * s;
            knob (0, { cx - s / 2.0f, fy + 16.0f + q - s / 2.0f, s, s });
            ledBounds = { cx - 3.0f, fy + 23.0f + 2.0f * q, 6.0f, 6.0f };
            titleY = fy + 33.0f + 2.0f * q;
            place (brightChoice.get(), nonNegative ({ cx - (fw - 34.0f) / 2.0f, titleY + 63.0f, fw - 34.0f, 22.0f }));
            place (footswitch.get(), { cx - 23.0f, fb - 59.0f, 46.0f, 46.0f });
            break;
        }
        case PedalFace::fet76:
        {
            ledBounds = { fr - 31.0f, fy + 10.0f, 10.0f, 10.0f };
            // The upper part is laid out from the right edge: meter buttons, ratio buttons and VU
            // meter with gaps of 5. The meter takes the width that is left, ending at fr - 74.
            place (meterButtons.get(), { fr - 38.0f, fy + 38.0f, 26.0f, 45.0f });
            place (ratioButtons.get(), { fr - 69.0f, fy + 38.0f, 26.0f, 68.0f });
            place (vuMeter.get(), nonNegative ({ fx + 12.0f, fy + 38.0f, fw - 86.0f, 68.0f }));
            const float f[] { 0.18f, 0.44f, 0.685f, 0.875f };
            for (int k = 0; k < 4; ++k)
            {
                // The first two knobs are large and the other two small.
                const float size = k < 2 ? 62.0f : 40.0f;
                knob (k, { fx + f[k] * fw - size / 2.0f, fy + (k < 2 ? 117.0f : 120.0f), size, size });
            }
            place (footswitch.get(), { cx - 25.0f, fb - 61.0f, 50.0f, 50.0f });
            break;
        }
        case PedalFace::equaliser:
        {
            eqBounds = nonNegative ({ fx + 14.0f, fy + 28.0f, fw - 28.0f, 80.0f });
            const float ex = eqBounds.getX(), ey = eqBounds.getY();
            // Eight equal fader widths, after 18 kept at the left and 6 for a gap before the last
            // fader.
            const float q = (eqBounds.getWidth() - 24.0f) / 8.0f;
            // With eqBounds 156 wide, q is 16.5: fader 6 ends at 133.5, fader 7 starts at 139.5
            // and ends at 156, flush with the right edge. The LED is centred in that gap, at
            // 136.5.
            auto faderX = [ex, q] (int k) { return ex + 18.0f + (float) k * q + (k == 7 ? 6.0f : 0.0f); };
            for (int k = 0; k < count && k < 8; ++k)
                knob (k, nonNegative ({ faderX (k), ey + 12.0f, q, 68.0f }));
            // The LED sits in the gap that sets the level fader apart from the bands.
            if (count >= 8)
                ledBounds = R (6.0f, 6.0f).withCentre ({ (faderX (6) + q + faderX (7)) / 2.0f, ey + 17.0f });
            else
                ledBounds = { fx + 20.5f, fy + 16.5f, 7.0f, 7.0f };
            seamY = fy + 116.0f;
            place (footswitch.get(), nonNegative ({ fx + 14.0f, fy + 182.0f, fw - 28.0f, fh - 194.0f }));
            break;
        }
        case PedalFace::blackWah:
        {
            treadleBounds = nonNegative ({ fx + 5.0f, fy + 4.0f, fw - 10.0f, fh - 10.0f });
            const float tx = treadleBounds.getX(), ty = treadleBounds.getY();
            const float tw = treadleBounds.getWidth(), th = treadleBounds.getHeight();
            // The top 16 per cent of the treadle switches the pedal and the rest drags it. The two
            // areas meet without overlapping, so a press goes to one or the other.
            place (footswitch.get(), { tx, ty, tw, 0.16f * th });
            knob (0, { tx, ty + 0.16f * th, tw, th - 0.16f * th });
            // The auto knob on its rod beside the body, large enough to read
            // as a knob of the pedal (it was a dot of 30 units).
            const float autoSize = juce::jlimit (0.0f, 40.0f, x0 + aw - fr - 7.0f);
            // It takes the width left beside the body up to 40, starting 5 from it and ending at
            // least 2 short of the slot's margin. With the body 103 wide in 184, that is about
            // 33.5.
            knob (1, { fr + 5.0f, fy + 0.62f * fh - autoSize / 2.0f, autoSize, autoSize });
            ledBounds = { cx - 3.5f, ty + 4.0f, 7.0f, 7.0f };
            break;
        }
        case PedalFace::swirlVibe:
        {
            windowBounds = nonNegative ({ fx + 9.0f, fy + 9.0f, fw - 18.0f, 0.6f * fh - 18.0f });
            const float wx = windowBounds.getX(), wy = windowBounds.getY();
            const float ww = windowBounds.getWidth(), wh = windowBounds.getHeight();
            // Knob 2 stands on the left and knob 1 on the right, against their numbers. The rocker
            // between them is the pedal's knob 3, which is the first in the rockers list.
            knob (2, { wx + 0.2f * ww - 22.0f, fy + 69.0f, 44.0f, 44.0f });
            knob (1, { wx + 0.8f * ww - 22.0f, fy + 55.0f, 44.0f, 44.0f });
            rocker (0, { wx + 0.48f * ww - 17.0f, fy + 51.0f, 34.0f, 20.0f });
            ledBounds = { wx + ww - 27.0f, wy + 17.0f, 14.0f, 14.0f };
            place (footswitch.get(), { wx + ww - 43.0f, wy + wh - 39.0f, 26.0f, 30.0f });
            treadleBounds = nonNegative ({ cx - 0.3f * fw, fy + 0.6f * fh + 18.0f, 0.6f * fw, 0.4f * fh - 34.0f });
            // The slider covers the treadle area exactly, so a drag starts where the foot control
            // is drawn.
            knob (0, treadleBounds);
            break;
        }
        case PedalFace::chromeFilter:
        {
            windowBounds = nonNegative ({ fx + 12.0f, fy + 12.0f, fw - 24.0f, 0.64f * fh });
            const float wx = windowBounds.getX(), wy = windowBounds.getY();
            const float ww = windowBounds.getWidth(), wh = windowBounds.getHeight();
            // The knob column fits inside the window with its printing: the
            // mode selector's "BP" 11 units above the first knob, each
            // caption 12 units below its knob's bottom, a few units spare at
            // the window's edges.
            const float size = juce::jlimit (0.0f, 46.0f, (wh - 17.0f) / 3.0f - 16.0f);
            // Spreads three knobs so that the last ends 16 above the window's bottom. In a window
            // 171.5 high the size is 35.5 and the pitch 53.5, leaving 18 between knobs for a
            // 12-unit caption distance and its text.
            const float pitch = juce::jmax (0.0f, (wh - 29.0f - size) / 2.0f);
            const float g[] { 0.47f, 0.66f, 0.85f };
            for (int k = 0; k < 3; ++k)
            {
                knob (k, { wx + 0.25f * ww - size / 2.0f, wy + 13.0f + (float) k * pitch, size, size });
                // The rockers fill their column in the order they were built: the pedal's own
                // first, the power rocker after them.
                rocker (k, { wx + 0.75f * ww - 20.0f, wy + g[k] * wh - 15.0f, 40.0f, 18.0f });
            }
            ledBounds = { wx + 0.75f * ww - 38.0f, wy + 0.4f * wh - 12.0f, 8.0f, 8.0f };
            place (footswitch.get(), { cx - 18.0f, fb - 48.0f, 36.0f, 36.0f });
            break;
        }
        case PedalFace::compact:
            compactKnobs();
            break;
        case PedalFace::goldHorse:
        case PedalFace::bigPi:
        case PedalFace::box:
        {
            // Gold, muff and box faces: one row of knobs, or two rows when
            // there are too many for one.
            if (count <= 4)
            {
                const float u = fw - 16.0f, size = count >= 3 ? 50.0f : 56.0f;
                for (int k = 0; k < count; ++k)
                {
                    // The width is split into equal shares with a knob in the middle of each.
                    // Three knobs on a face 184 wide get shares of 56 and stand at cx - 56, cx and
                    // cx + 56. With no knobs the loop does not run, so nothing is divided by zero.
                    const float kx = cx - u / 2.0f + ((float) k + 0.5f) * u / (float) count;
                    knob (k, { kx - size / 2.0f, fy + 30.0f, size, size });
                }
                place (footswitch.get(), { cx - 28.0f, fb - 70.0f, 56.0f, 56.0f });
            }
            else
            {
                // An odd count puts the extra knob in the upper row: five become three and two.
                const int top = (count + 1) / 2;
                const float u = fw - 20.0f;
                for (int k = 0; k < count; ++k)
                {
                    const bool upper = k < top;
                    // m is the number of knobs in this knob's own row and i its place there, so a
                    // shorter lower row spreads over the full width and stays centred.
                    const int m = upper ? top : count - top, i = upper ? k : k - top;
                    const float kx = cx - u / 2.0f + ((float) i + 0.5f) * u / (float) m;
                    knob (k, { kx - 20.0f, fy + (upper ? 26.0f : 88.0f), 40.0f, 40.0f });
                }
                place (footswitch.get(), { cx - 25.0f, fb - 57.0f, 50.0f, 50.0f });
            }
            break;
        }
    }
}

//==============================================================================
juce::PopupMenu SlotView::pedalMenu (int currentType)
{
    juce::PopupMenu menu;
    const auto& defs = pedalDefs();
    for (const auto& family : pedalFamilies())
    {
        menu.addSectionHeader (grivo::tr (family.title));
        for (int t : family.types)
        {
            // Families list types counted from 1, so each must lie between 1 and the number of
            // pedals.
            const auto& def = defs[(size_t) (t - 1)];
            const auto text = juce::String (def.name) + "   (" + def.look.kind + ")";
            // The item's id is the pedal type itself, so the menu's result can be used as one. A
            // dismissed menu gives 0, which no pedal uses.
            menu.addItem (t, text, true, t == currentType);
        }
    }
    if (currentType >= 1)
    {
        menu.addSeparator();
        menu.addItem (removeItemId, grivo::tr ("Remove pedal"));
    }
    return menu;
}

void SlotView::choosePedal (juce::Component* anchor)
{
    // The menu answers later, when the slot may already be gone; the safe pointer then drops the
    // answer.
    showWindowMenu (pedalMenu (type), anchor != nullptr ? *anchor : *this,
                    [safe = juce::Component::SafePointer<SlotView> (this)] (int result)
                    {
                        if (safe != nullptr)
                            safe->applyMenuResult (result);
                    });
}

void SlotView::applyMenuResult (int result)
{
    // Tested before the range check below, which is meant for pedal types and not for this id.
    if (result == removeItemId)
    {
        setParam (slotName + ".type", 0.0f);
        return;
    }
    // Leaves things alone when the menu was dismissed, and when the present pedal is picked again,
    // so its settings are not reset.
    if (result <= 0 || result == type || result > pedalCount())
        return;

    // The type goes last, so the rebuild it causes finds the new pedal's
    // defaults already in place.
    const auto& def = pedalDefs()[(size_t) (result - 1)];
    // Writes all eight knob parameters, not just those the pedal has. For one with three knobs, k4
    // to k8 go to 5, so no value of the previous pedal stays behind.
    for (int k = 1; k <= 8; ++k)
        setParam (slotName + ".k" + juce::String (k),
                  k <= (int) def.knobs.size() ? def.knobs[(size_t) (k - 1)].defaultValue : 5.0f);
    setParam (slotName + ".ratio", 0.0f);
    setParam (slotName + ".meter", 0.0f);
    setParam (slotName + ".on", 1.0f);
    setParam (slotName + ".type", (float) result);
}

void SlotView::setParam (const juce::String& id, float value)
{
    // Takes the value in the parameter's own units, so a type is passed as its number. An unknown
    // id is passed over.
    if (auto* parameter = processor.parameters.getParameter (id))
    {
        // The gesture marks the change as the user's, so that the host can record it.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

//==============================================================================
void SlotView::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void SlotView::mouseDrag (const juce::MouseEvent& e)
{
    // An empty slot cannot be dragged. Six units of travel tell a drag from a click, and the flag
    // allows one start per press.
    if (type < 1 || dragStarted || e.getDistanceFromDragStart() < 6)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // Set before the area is checked, so an attempt that fails is not repeated at each further
    // move.
    dragStarted = true;

    // Takes in a rim of 2 around the face, but nothing beyond the slot.
    const auto area = faceBounds.toNearestInt().expanded (2).getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    auto image = createComponentSnapshot (area, true, 1.0f);
    image.multiplyAllAlphas (0.75f);
    // The description has to keep the form that sourceIndexOf() reads, or no slot will accept the
    // drop.
    container->startDragging (dragDescription(), this, juce::ScaledImage (image, 1.0), false, nullptr, &e.source);
}

int SlotView::sourceIndexOf (const juce::var& description)
{
    // Only "slot:" followed by a slot number is ours; anything else dragged
    // over the board is refused.
    const auto text = description.toString();
    if (! text.startsWith ("slot:"))
        return -1;
    const auto digits = text.fromFirstOccurrenceOf (":", false, false);
    // "slot:3" gives 3; "slot:", "slot:1a", "slot:-1" and "slot:123" give -1. The limit of two
    // digits also keeps the number far from overflowing.
    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return -1;
    const auto source = digits.getIntValue();
    // The number is an index from 0, so 15 is the highest accepted and "slot:16" is refused.
    return source >= 0 && source < 16 ? source : -1;
}

bool SlotView::isInterestedInDragSource (const SourceDetails& details)
{
    const auto source = sourceIndexOf (details.description);
    // A slot does not accept itself, since there would be nothing to exchange.
    return source >= 0 && source != index;
}

void SlotView::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void SlotView::itemDragMove (const SourceDetails& details)
{
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // autoScroll() wants the pointer in the viewport's coordinates. It scrolls within 60 units
        // of an edge, by at most 14 a step, so that slots out of sight can be reached.
        const auto at = viewport->getLocalPoint (this, details.localPosition);
        viewport->autoScroll (at.x, at.y, 60, 14);
    }
}

void SlotView::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void SlotView::itemDropped (const SourceDetails& details)
{
    // Cleared here as well as in itemDragExit(), because an exit may not follow a drop.
    dragOver = false;
    repaint();
    const auto source = sourceIndexOf (details.description);
    // The callback may be unset and is checked first. It runs last, after the slot has tidied its
    // own state.
    if (onSwap && source >= 0 && source != index)
        onSwap (source, index);
}

//==============================================================================
float SlotView::meterTarget() const
{
    const auto slot = (size_t) index;
    // Without the buttons the meter falls back to gain reduction.
    const int choice = meterButtons != nullptr ? meterButtons->selected : 0;
    if (choice == 0)
    {
        // Relaxed order is enough, as this one number stands alone and guards no other data.
        const float g = processor.pedalGainReductionDb[slot].load (std::memory_order_relaxed);
        if (g > 22.0f)
            return -22.0f;
        if (g < -3.5f)
            return 3.5f;
        // Reduction arrives as a positive number and moves the needle down: 6 dB gives -6. The
        // tests above hold the result between -22 and 3.5.
        return -g;
    }
    const float level = processor.pedalLevelDb[slot].load (std::memory_order_relaxed);
    // Each setting shifts the level so that a different one reads 0: -18 dB for "+4" and -14 dB
    // for "+8".
    return juce::jlimit (-22.0f, 3.5f, level + (choice == 1 ? 18.0f : 14.0f));
}

void SlotView::timerCallback()
{
    if (vuMeter == nullptr || meterButtons == nullptr)
        return;
    const float v = vuMeter->levelDb;
    // Each step covers 28 per cent of the remaining way. From 0 towards -10 the needle goes to
    // -2.8, then about -4.8, and has made 90 per cent of the move after seven steps, roughly a
    // quarter of a second.
    const float next = v + 0.28f * (meterTarget() - v);
    // Stops repainting once a step is 0.01 dB or less, which leaves the needle within about 0.04
    // dB of its target.
    if (std::abs (next - v) > 0.01f)
    {
        vuMeter->levelDb = next;
        vuMeter->repaint();
    }
}
