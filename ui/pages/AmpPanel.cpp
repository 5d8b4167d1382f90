/*
 * Builds an amp's page from the processor's description of that amp and lays it out. The
 * constructor turns the parameter specs into columns in `knobs`, holding either one knob or a
 * stack of switches, and into entries of `choices` for the bottom row; the theme's groups then
 * recolour columns by index. resized() reserves the rows at the bottom and gives the remaining
 * height to the columns, recording one cell for each. Parameters reach the controls through
 * attachments, which the destructor releases before the controls go.
 */
#include "ui/pages/AmpPanel.h"

#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/Shades.h"

namespace
{
using juce::Colour;
using juce::Rectangle;

using shades::argb;

// From 225 to 495 degrees clockwise from the top, a sweep of 270 whose middle, 360, points
// straight up. The end stays above a full turn so that it is larger than the start.
constexpr float knobStart = 1.25f * juce::MathConstants<float>::pi;
constexpr float knobEnd = 2.75f * juce::MathConstants<float>::pi;

// Natural width of a choice in the choice row.
int naturalWidth (const SegmentedChoice& c)
{
    // A choice with three options wants 312 units, a toggle 64 whatever its options.
    return c.toggle ? 64 : 104 * c.options.size();
}
} // namespace

//==============================================================================
AmpPanel::AmpPanel (GrivoProcessor& processor, int ampIndex)
{
    // ampIndex must be a valid position in ampInfos; it is not checked here.
    const auto& info = processor.ampInfos[(size_t) ampIndex];
    name = info.name;
    description = info.description;
    theme = info.theme;

    bypassButton.setClickingTogglesState (true);
    bypassButton.setColour (juce::TextButton::buttonColourId, argb (0xff1d1c20));
    // Engaged in the amber of the AMP page button's tag: red marks a
    // selected choice everywhere else in the window.
    bypassButton.setColour (juce::TextButton::buttonOnColourId, col::caution);
    bypassButton.setColour (juce::TextButton::textColourOffId, argb (0xffd8d6d0));
    bypassButton.setColour (juce::TextButton::textColourOnId, argb (0xff111111));
    addAndMakeVisible (bypassButton);
    auto* undo = processor.parameters.undoManager;
    if (auto* bypass = processor.parameters.getParameter ("bypass"))
        bypassAttachment = std::make_unique<juce::ButtonParameterAttachment> (*bypass, bypassButton, undo);

    const auto ink = argb (theme.ink);
    for (const auto& spec : info.params)
    {
        // Parameter ids are the amp's id and the spec's id joined by a dot. A spec without a
        // matching parameter adds no column, so later column indices move down by one.
        auto* parameter = processor.parameters.getParameter (info.id + "." + juce::String (spec.id));
        if (parameter == nullptr)
            continue;   // the panel shows only what the host knows

        if (spec.stackedSwitch)
        {
            auto sw = std::make_unique<SegmentedChoice> (*parameter, juce::StringArray { "OFF", "ON" }, true);
            sw->label = juce::String (spec.label);
            sw->labelColour = ink;
            sw->keyLook = theme.switchesSideBySide;
            sw->repaint();
            addAndMakeVisible (*sw);
            // A column without a slider is a switch column. The switch joins the last column if it
            // is one and otherwise opens a new one: knob, switch, switch, knob gives three
            // columns, the middle one with two switches. Such a column has no label, hence the
            // null checks further down.
            if (knobs.empty() || knobs.back().slider != nullptr)
                knobs.emplace_back();
            knobs.back().switches.push_back (std::move (sw));
            continue;
        }

        auto label = std::make_unique<juce::Label> (juce::String(), juce::String (spec.label));
        label->setFont (uiFont (12.5f, true));
        label->setColour (juce::Label::textColourId, ink);
        label->setJustificationType (juce::Justification::centredBottom);
        addAndMakeVisible (*label);

        // Three cases: no choices gives a continuous knob, choices with choiceKnob a stepped knob,
        // and other choices an entry in the bottom row, which takes up no column.
        if (spec.choices.empty() || spec.choiceKnob)
        {
            if (theme.labelPlate != 0)
                label->setColour (juce::Label::textColourId, argb (theme.labelText));

            auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
            slider->getProperties().set ("style", "amp");
            slider->setRotaryParameters (knobStart, knobEnd, true);
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 50, 18);
            slider->setColour (juce::Slider::textBoxTextColourId, ink.withAlpha ((juce::uint8) 0xd9));

            // The painter reads its style from these properties. Colours are stored as int64
            // because an opaque ARGB value does not fit a signed 32-bit int.
            auto& knobProperties = slider->getProperties();
            knobProperties.set ("cap", (juce::int64) theme.cap);
            knobProperties.set ("ink", (juce::int64) theme.ink);
            knobProperties.set ("kstyle", (int) theme.kstyle);
            knobProperties.set ("numbers", (int) theme.numbers);
            if (spec.choiceKnob)
            {
                knobProperties.set ("steps", (int) spec.choices.size());
                // Wide enough for the option text the attachment shows.
                slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 84, 18);
            }

            slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
            slider->setNumDecimalPlacesToDisplay (1);
            // Must follow the text box settings above, since the last style set wins. The value
            // then shows in a popup while dragging or hovering, for up to 2000 ms on hover.
            if (theme.valuePopup)
            {
                slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                slider->setPopupDisplayEnabled (true, true, this, 2000);
            }
            // Knobs with their drop shadows are costly to paint: each keeps
            // its picture until its value changes.
            slider->setBufferedToImage (true);
            addAndMakeVisible (*slider);

            Knob knob;
            knob.marker = spec.centreMark;
            // The attachment keeps a reference to the slider. Moving the unique_ptr afterwards is
            // fine, as the slider itself stays at the same address.
            knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *slider, undo);
            knob.slider = std::move (slider);
            knob.label = std::move (label);
            knobs.push_back (std::move (knob));
        }
        else
        {
            juce::StringArray options;
            for (const auto& option : spec.choices)
                options.add (juce::String (option));
            auto choice = std::make_unique<SegmentedChoice> (*parameter, options, spec.toggle);
            addAndMakeVisible (*choice);
            choices.emplace_back (std::move (label), std::move (choice));
        }
    }

    // Group indices count columns. A group of one control titled like the
    // control shows its title once, on the group.
    const auto columnCount = (int) knobs.size();
    // Runs once all columns exist, because a group's indices refer to the finished list; indices
    // outside it are skipped.
    for (const auto& group : theme.groups)
        if (group.first == group.last && group.first >= 0 && group.first < columnCount)
            if (auto& label = knobs[(size_t) group.first].label; label != nullptr && label->getText() == juce::String (group.title))
                label->setText ({}, juce::dontSendNotification);

    for (const auto& group : theme.groups)
    {
        // Zero means the group has no colour of its own and its columns keep the theme's.
        if (group.colour == 0)
            continue;
        const auto colour = argb (group.colour);
        // The range is clipped to the columns that exist: first = -1 and last = 5 with four
        // columns covers 0 to 3. Where groups overlap, the later one wins.
        for (int j = juce::jmax (0, (int) group.first); j <= group.last && j < columnCount; ++j)
        {
            // The colour replaces the ink set during construction in each place that holds it: the
            // label, the value text, the painter's property and the switch captions.
            auto& knob = knobs[(size_t) j];
            if (knob.label != nullptr)
                knob.label->setColour (juce::Label::textColourId, colour);
            if (knob.slider != nullptr)
            {
                knob.slider->getProperties().set ("ink", (juce::int64) group.colour);
                knob.slider->setColour (juce::Slider::textBoxTextColourId, colour.withAlpha ((juce::uint8) 0xd9));
            }
            for (auto& sw : knob.switches)
            {
                sw->labelColour = colour;
                sw->repaint();
            }
        }
    }

    if (info.id == "nam")
    {
        loadModelButton = std::make_unique<juce::TextButton> (grivo::tr ("LOAD MODEL..."));
        loadModelButton->setTooltip (grivo::tr ("Load a neural amp capture (.nam)"));
        loadModelButton->onClick = [this]
        {
            // Tested at the click, so the owner may set the callback after construction.
            if (onLoadModel)
                onLoadModel();
        };
        addAndMakeVisible (*loadModelButton);
        modelName = processor.namDisplayName;
        modelPaused = processor.namSuspended.load();
    }
}

AmpPanel::~AmpPanel()
{
    // Bindings go first, so that no parameter callback reaches a control
    // that is being destroyed; the members then go in reverse order.
    bypassAttachment.reset();
    for (auto& knob : knobs)
        knob.attachment.reset();
}

//==============================================================================
void AmpPanel::resized()
{
    staticFace.invalidate();
    const auto x = 0, y = 0, w = getWidth(), h = getHeight();
    bypassButton.setBounds (x + w - 128, 16, 108, 32);

    // The height works out at h - 84 from 68 down, which leaves a margin of 16 below, as at the
    // sides.
    faceArea = { x + 16, y + 68, juce::jmax (0, w - 32), juce::jmax (0, juce::jmax (0, h - 32) - 52) };
    // Handles widen both side margins to 38: with w = 800 the face runs from 38 to 762.
    if (theme.sideHandles)
        faceArea = { x + 38, faceArea.getY(), juce::jmax (0, faceArea.getWidth() - 44), faceArea.getHeight() };

    const auto L = faceArea.getX() + 14;
    auto T = y + 78;
    const auto W = juce::jmax (0, faceArea.getWidth() - 28);
    auto H = juce::jmax (0, faceArea.getHeight() - 20);

    // Rows are taken from the bottom up, each shrinking H: first the choices, then the model row
    // above them. With h = 400, H starts at 296, drops to 244 after the choices and to 192 after
    // the model row.
    Rectangle<int> choiceRow;
    if (! choices.empty())
    {
        const auto u = juce::jmin (H, 52);
        choiceRow = { L, T + H - u, W, u };
        H -= u;
    }

    if (loadModelButton != nullptr)
    {
        const auto u = juce::jmin (H, 52);
        const auto bh = juce::jmax (0, u - 18);
        const auto by = T + H - u + 9;
        const auto bw = juce::jmin (W, 150);
        loadModelButton->setBounds (L, by, bw, bh);
        // bw is at most W, so neither the gap nor the status width can go negative.
        const auto gap = juce::jmin (W - bw, 16);
        statusArea = { L + bw + gap, by, W - bw - gap, bh };
        H -= u;
    }

    // layOutColumns appends to this list, so it is emptied first to keep cell j matched to column
    // j.
    cells.clear();
    if (! theme.groups.empty())
    {
        // Groups need room above the columns, more for the boxed style, and 14 units below: an H
        // of 192 becomes 164 with boxes.
        const auto gt = theme.groupBoxes == 1 ? 14 : 6;
        T += gt;
        H = juce::jmax (0, juce::jmax (0, H - gt) - 14);
    }

    layOutColumns (L, T, W, H);
    if (! choices.empty())
        layOutChoiceRow (choiceRow);
}

void AmpPanel::layOutColumns (int L, int T, int W, int H)
{
    const auto n = (int) knobs.size();
    if (n <= 0)
        return;

    // Integer division: up to n - 1 spare units stay empty at the right.
    const auto cw = W / n;
    for (int j = 0; j < n; ++j)
    {
        const auto cx = L + j * cw;
        cells.push_back ({ cx, T, cw, H });
        auto& knob = knobs[(size_t) j];

        if (knob.slider != nullptr && theme.valuePopup)
        {
            // The knob is a square and its caption a 32-unit line below it, centred together. With
            // H = 200 and cw = 120 the knob starts 24 below T and the caption 144 below.
            const auto ks = juce::jmax (0, juce::jmin (cw, 170, H - 36));
            const auto top = T + (H - 32 - ks) / 2;
            knob.label->setJustificationType (juce::Justification::centredTop);
            knob.slider->setBounds (cx + (cw - ks) / 2, top, ks, ks);
            knob.label->setBounds (cx, top + ks, cw, 32);
        }
        else if (knob.slider != nullptr)
        {
            const auto lh = juce::jmin (H, 30);
            knob.label->setBounds (cx, T, cw, lh);
            // With a choice row on the page the knobs are held smaller. The slider's box includes
            // its value text and is centred in the space under the label.
            const auto mw = choices.empty() ? juce::jmin (cw, 140) : juce::jmin (cw, 112);
            const auto mh = choices.empty() ? juce::jmin (H - lh, 160) : juce::jmin (H - lh, 128);
            knob.slider->setBounds (cx + (cw - mw) / 2, T + lh + (H - lh - mh) / 2, mw, mh);
        }
        else if (! theme.switchesSideBySide)
        {
            const auto k = (int) knob.switches.size();
            const auto sw = juce::jmin (cw, 100);
            const auto left = cx + juce::jmax (0, (cw - 100) / 2);
            // Switches are 22 high at a pitch of 26. Two of them with H = 200 start 80 below T.
            const auto first = T + 30 + (H - 48 - 26 * k) / 2;
            for (int i = 0; i < k; ++i)
                knob.switches[(size_t) i]->setBounds (left, first + 26 * i, sw, 22);
        }
        else
        {
            // Push keys side by side while each caption fits over its key;
            // else one above the other, each caption on a line over its key.
            const auto k = (int) knob.switches.size();
            // Keys share the column's width up to 58 each. One caption too wide for its key
            // switches the whole column to the stacked layout.
            const auto kw = juce::jmin (cw / juce::jmax (k, 1), 58);
            bool fit = true;
            for (const auto& sw : knob.switches)
                fit = fit && SegmentedChoice::keyCaptionFits (sw->label, kw);
            if (fit)
            {
                const auto left = cx + cw / 2 - (k * kw) / 2;
                for (int i = 0; i < k; ++i)
                    knob.switches[(size_t) i]->setBounds (left + i * kw, T + (H - 48) / 2, kw, 52);
            }
            else
            {
                const auto sw = juce::jmin (cw - 12, 110);
                // Stacked keys are 52 high at a pitch of 54: two with H = 200 start 46 below T.
                const auto first = T + (H - 54 * k) / 2;
                for (int i = 0; i < k; ++i)
                    knob.switches[(size_t) i]->setBounds (cx + (cw - sw) / 2, first + 54 * i, sw, 52);
            }
        }
    }
}

void AmpPanel::layOutChoiceRow (Rectangle<int> row)
{
    // Each choice also costs a fixed 92 units: 64 for the label, 8 before the choice and 20 after
    // it. Natural widths of 312 and 64 in a row of 400 give f = 216 / 376, about 0.57, so they
    // become 179 and 37 and fill the row exactly. Labels and gaps do not shrink. An empty total
    // skips the division.
    int total = 0;
    for (const auto& [label, choice] : choices)
        total += naturalWidth (*choice);

    // Too wide a row shrinks, but never below 0.4 of its natural widths.
    const auto f = total < 1 ? 1.0f
                             : juce::jmin (juce::jmax ((float) (row.getWidth() - 92 * (int) choices.size()) / (float) total, 0.4f), 1.0f);
    auto x = row.getX();
    for (const auto& [label, choice] : choices)
    {
        const auto width = juce::roundToInt (f * (float) naturalWidth (*choice));
        label->setJustificationType (juce::Justification::centredRight);
        label->setBounds (x, row.getY() + 12, 64, 30);
        choice->setBounds (x + 72, row.getY() + 10, width, 34);
        x += 72 + width + 20;
    }
}
