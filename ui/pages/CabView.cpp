/*
 * Draws a speaker with two microphones in front of it and edits the processor's microphone
 * parameters from clicks, drags and knobs. SpeakerView turns mouse work into parameter gestures
 * through two attachments; their callbacks write posA and posB and repaint, so the picture follows
 * the parameter and not the pointer. CabView puts a column of controls per microphone and a blend
 * knob beside it. Both classes write speaker.selectedMic and report a change through onSelect,
 * which repaints the boxes. The cabinet, the distances and the blend have no callback into the
 * drawing, so update() has to be called repeatedly to notice them.
 */
#include "ui/pages/CabView.h"

#include "processor/GrivoProcessor.h"
#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/widgets/SegmentedChoice.h"

#include <cmath>

namespace
{
// The cabinet list's entries past the built-in cabinets.
constexpr int customIrCab = 11;
constexpr int lineOutCab = 12;
// Shared by the controls and the preset buttons, so that everything out of use dims to the same
// degree.
constexpr float inactiveAlpha = 0.4f;

const juce::Colour boxFill { 0xff151417 };

juce::Colour micColour (int mic) { return mic == 0 ? micui::colA : micui::colB; }

// Gives the value in the parameter's own units, not 0..1. The pointer is used unchecked, so the id
// must exist in the parameter tree.
float raw (GrivoProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Hands out a reference because the attachments and SegmentedChoice take one. The assertion
// vanishes from release builds, so the id must name an existing parameter.
juce::RangedAudioParameter& parameter (GrivoProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

// A rotary knob dragged vertically, its value below it, over 1.25 to 2.75 pi.
void styleKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The text box is read-only: the value is shown there but cannot be typed.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 110, 20);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxTextColourId, col::ink);
    // Angles run clockwise from the top, so 225 degrees is lower left and 495 is lower right: a
    // sweep of 270 degrees. The last argument stops the knob at its ends instead of letting it
    // wrap round.
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
}
} // namespace

//==============================================================================
SpeakerGeometry::SpeakerGeometry (float w, float h)
    : R (0.46f * juce::jmin (w, h - 64.0f)), cx (w / 2.0f), cy (1.08f * R + 4.0f), rim (1.08f * R), buttonY (rim + cy + 8.0f)
{
}

// Position 0 lies on the centre line and 1 at 0.9 R to its right. A sits 0.2 R above the centre
// and B as far below, so equal positions do not cover each other. In a view of 400 by 464, R is
// 0.46 * 400 = 184 and position 0.5 stands 82.8 right of the centre.
juce::Point<float> SpeakerGeometry::marker (int mic, float position) const
{
    return { cx + 0.9f * R * position, mic == 0 ? cy - 0.2f * R : cy + 0.2f * R };
}

// The inverse of marker() along x. Anything left of the centre gives 0 and anything past 0.9 R
// gives 1.
float SpeakerGeometry::positionAt (float x) const
{
    // R is zero or negative once the view is 64 units high or less; the test keeps the division
    // from running on such a radius.
    return 0.9f * R > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - cx) / (0.9f * R)) : 0.0f;
}

// Buttons 64 wide at steps of 74 leave gaps of 10. The row runs from cx - 106 to cx + 106, so it
// is centred under the speaker.
juce::Rectangle<float> SpeakerGeometry::button (int k) const
{
    return { cx - 106.0f + 74.0f * (float) k, buttonY, 64.0f, 24.0f };
}

//==============================================================================
SpeakerView::SpeakerView (GrivoProcessor& p) : processor (p)
{
    // Called for changes from the host and the column's knob as well as for drags here, which
    // keeps the marker and the knob together.
    attachmentA = std::make_unique<juce::ParameterAttachment> (parameter (p, "micA.position"), [this] (float v)
    {
        posA = v;
        repaint();
    });
    attachmentB = std::make_unique<juce::ParameterAttachment> (parameter (p, "micB.position"), [this] (float v)
    {
        posB = v;
        repaint();
    });
    // An attachment reports nothing until asked. Without these two calls the markers would stay at
    // the header's starting values until a parameter moved.
    attachmentA->sendInitialUpdate();
    attachmentB->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SpeakerView::~SpeakerView() = default;

// Reports real changes only. The new selection is stored before onSelect runs, because the
// listener's repaint reads it.
void SpeakerView::select (int mic)
{
    if (mic == selectedMic)
        return;
    selectedMic = mic;
    repaint();
    if (onSelect)
        onSelect (mic);
}

// Paints back to front: the kept speaker picture, the buttons and caption, the markers, then the
// notice that covers them.
void SpeakerView::paint (juce::Graphics& g)
{
    const SpeakerGeometry s ((float) getWidth(), (float) getHeight());
    const float cx = s.cx, cy = s.cy;
    const auto circle = [&] (float radius) { return juce::Rectangle<float> (cx - radius, cy - radius, 2 * radius, 2 * radius); };

    // The speaker itself changes only with the size and the pixel scale.
    speakerPicture.draw (g, getWidth(), getHeight(), {}, [this] (juce::Graphics& picture) { paintSpeaker (picture); });

    // Preset buttons, lit when the selected microphone sits on their position.
    const auto selected = micColour (selectedMic);
    g.setFont (uiFont (12.0f, true));
    for (int k = 0; k < 3; ++k)
    {
        const auto r = s.button (k);
        // Lit by position, not by the last click, so a knob or the host can light a button too.
        // CONE at 0.55 is lit between 0.49 and 0.61; the presets lie at least 0.45 apart, so no
        // two are lit together.
        const bool lit = std::fabs (shownPosition (selectedMic) - presetPos[(size_t) k]) < 0.06f;
        // Faded with the rest while the placement does nothing.
        const auto fade = placementEnabled ? 1.0f : inactiveAlpha;
        g.setColour ((lit ? selected.withAlpha ((juce::uint8) 0x40) : juce::Colour (0xff232226)).withMultipliedAlpha (fade));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour ((lit ? selected : col::line).withMultipliedAlpha (fade));
        // The half-unit inset centres the one-unit stroke inside the 64 by 24 button, so its edge
        // is not blurred or clipped.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, 63.0f, 23.0f, 6.0f, 1.0f);
        g.setColour ((lit ? col::ink : col::mute).withMultipliedAlpha (fade));
        g.drawText (presetNames[k], r, juce::Justification::centred, false);
    }

    g.setColour (placementEnabled ? selected : selected.withMultipliedAlpha (inactiveAlpha));
    g.setFont (uiFont (11.5f, false));
    g.drawText (grivo::trf ("Moving mic %1 (click a mic to select it)", selectedMic == 0 ? "A" : "B", ""),
                juce::Rectangle<float> (0.0f, s.buttonY + 28.0f, (float) getWidth(), 16.0f), juce::Justification::centred, false);

    // Markers, B under A; each fades with its share of the blend and shrinks
    // as its microphone moves away from the speaker.
    const float blend = raw (processor, "mic.blend");
    // The order decides the overlap: A is painted last and covers B where they meet.
    for (const int m : { 1, 0 })
    {
        // The blend runs from 0 for A alone to 100 for B alone. At 25, A weighs 0.75 and B 0.25.
        const float weight = m == 1 ? blend / 100.0f : 1.0f - blend / 100.0f;
        // Full strength is reached at two thirds of the mix, and the floor of 0.35 keeps a silent
        // microphone visible. At a blend of 25, A gets 1.0 and B gets 0.35 + 0.65 * 0.375, about
        // 0.59.
        const float alpha = 0.35f + 0.65f * juce::jlimit (0.0f, 1.0f, 1.5f * weight);
        const auto colour = micColour (m).withMultipliedAlpha (alpha);
        // A distance of 0 gives a radius of 17 and a distance of 1 gives 9.
        const float r = 17.0f - 8.0f * raw (processor, m == 0 ? "micA.distance" : "micB.distance");
        const auto p = s.marker (m, shownPosition (m));
        const auto around = [&] (float radius, float dx = 0.0f, float dy = 0.0f)
        { return juce::Rectangle<float> (p.x + dx - radius, p.y + dy - radius, 2 * radius, 2 * radius); };

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.fillEllipse (around (r + 3.0f, 2.0f, 3.0f));
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillEllipse (around (r));
        g.setColour (colour);
        g.drawEllipse (around (r), 2.5f);
        if (m == selectedMic)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x59));
            g.drawEllipse (around (r + 5.0f), 3.0f);
        }
        g.setColour (colour.withMultipliedAlpha (0.35f));
        // Vertical grille lines every 4 units, each as long as the circle's chord at that offset
        // less 3 at either end. With r = 17 the offsets are -13, -9, -5, -1, 3, 7 and 11, and the
        // outermost line reaches about 8 above and below the middle.
        for (float o = 4.0f - r; o < r - 3.0f; o += 4.0f)
        {
            const float half = std::sqrt (juce::jmax (0.0f, r * r - o * o)) - 3.0f;
            g.fillRect (p.x + o, p.y - half, 1.0f, 2.0f * half);
        }
        // The letter names the microphone: in its full colour whatever its
        // share (faded with it, B read at 2.2:1 on the speaker).
        g.setColour (micColour (m));
        g.setFont (uiFont (13.0f, true));
        // A's letter goes above its marker and B's below, away from each other, since A is the
        // upper marker.
        const float ly = m == 0 ? p.y - r - 12.0f : p.y + r + 12.0f;
        g.drawText (m == 0 ? "A" : "B", juce::Rectangle<float> (p.x - 20.0f, ly - 9.0f, 40.0f, 18.0f), juce::Justification::centred, false);
    }

    if (! placementEnabled)
    {
        // Drawn after the markers so that it darkens them with the cone. The buttons lie below the
        // rim, outside this circle, and have faded themselves.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillEllipse (circle (s.rim));
        g.setColour (col::ink);
        g.setFont (uiFont (14.0f, true));
        g.drawFittedText (grivo::tr ("Mic placement works with\nthe built-in cabinets"), noticeArea(), juce::Justification::centred, 2);
    }
}

juce::Rectangle<int> SpeakerView::noticeArea() const
{
    // The geometry is worked out afresh from the current size, so the notice stays over the cone
    // after a resize.
    const SpeakerGeometry s ((float) getWidth(), (float) getHeight());
    return juce::Rectangle<float> (s.cx - s.R, s.cy - s.R, 2 * s.R, 2 * s.R).toNearestInt();
}

// Runs when the kept picture has to be redrawn, not at each paint. Nothing here may depend on
// positions, selection or blend, or the picture would show old values.
void SpeakerView::paintSpeaker (juce::Graphics& g) const
{
    const SpeakerGeometry s ((float) getWidth(), (float) getHeight());
    const float R = s.R, cx = s.cx, cy = s.cy;
    const auto circle = [&] (float radius) { return juce::Rectangle<float> (cx - radius, cy - radius, 2 * radius, 2 * radius); };

    // Frame, surround, cone with its rings, dust cap.
    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillEllipse (circle (1.06f * R));
    g.setColour (juce::Colour (0xff3a3a3e));
    g.drawEllipse (circle (1.06f * R), 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2b2f), cx, cy - R, juce::Colour (0xff121214), cx, cy + R, false));
    g.fillEllipse (circle (R));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3833), cx, cy, juce::Colour (0xff1e1c19), cx + 0.9f * R, cy + 0.9f * R, true));
    g.fillEllipse (circle (0.9f * R));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    // The rings divide the span from the dust cap's edge to the cone's edge into nine steps. j = 0
    // would fall on the cap (0.3 * 0.9 R = 0.27 R) and j = 9 on the cone's edge, so both are left
    // out.
    for (int j = 1; j <= 8; ++j)
        g.drawEllipse (circle ((0.3f + 0.7f * (float) j / 9.0f) * 0.9f * R), 1.0f);
    const float c = 0.27f * R;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff57534c), cx - 0.4f * c, cy - 0.5f * c, juce::Colour (0xff23211e), cx + c, cy + c, true));
    g.fillEllipse (circle (c));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.drawEllipse (circle (c), 1.2f);
}

// Tests the preset buttons first, then the markers, then the rest of the speaker. A press that
// hits none of them changes nothing.
void SpeakerView::mouseDown (const juce::MouseEvent& e)
{
    if (! placementEnabled)
        return;
    const SpeakerGeometry s ((float) getWidth(), (float) getHeight());
    const auto point = e.position;

    // A press in the gap between two buttons falls through to the marker and rim tests below.
    if (point.y >= s.buttonY && point.y < s.buttonY + 24.0f)
        for (int k = 0; k < 3; ++k)
        {
            const auto r = s.button (k);
            if (point.x >= r.getX() && point.x < r.getRight())
            {
                // Begins, sets and ends in one call. draggedMic stays at -1, so the drag and
                // release that follow the click are ignored.
                positionOf (selectedMic).setValueAsCompleteGesture (presetPos[(size_t) k]);
                return;
            }
        }

    // Measured to the markers' centres. The reach of 26 exceeds the largest drawn radius of 17,
    // which makes a marker easier to grab. The centres are at least 0.4 R apart, so the two
    // reaches can overlap when R is under 130.
    const float dA = point.getDistanceFrom (s.marker (0, posA));
    const float dB = point.getDistanceFrom (s.marker (1, posB));
    // The nearer marker wins and a tie goes to A. With no marker in reach, a press inside the rim
    // moves the microphone already selected.
    if (dA < 26.0f || dB < 26.0f)
        select (dB < dA ? 1 : 0);
    else if (point.getDistanceFrom ({ s.cx, s.cy }) > s.rim)
        return;

    // Kept apart from selectedMic, so that the gesture ends on the parameter it began on even if
    // the selection changes during the drag.
    draggedMic = selectedMic;
    auto& attachment = positionOf (draggedMic);
    // Opens a gesture that mouseUp() must close; the host takes the moves in between as one edit.
    // The marker jumps to the pointer at once, even when pressed off its centre.
    attachment.beginGesture();
    attachment.setValueAsPartOfGesture (s.positionAt (point.x));
}

void SpeakerView::mouseDrag (const juce::MouseEvent& e)
{
    // -1 means that the press began no drag: it was refused, hit a button or fell outside the rim.
    if (draggedMic < 0)
        return;
    const SpeakerGeometry s ((float) getWidth(), (float) getHeight());
    positionOf (draggedMic).setValueAsPartOfGesture (s.positionAt (e.position.x));
}

void SpeakerView::mouseUp (const juce::MouseEvent&)
{
    if (draggedMic < 0)
        return;
    // Closes the gesture before draggedMic is cleared, because positionOf() needs the index.
    positionOf (draggedMic).endGesture();
    draggedMic = -1;
}

//==============================================================================
CabView::CabView (GrivoProcessor& p) : processor (p), speaker (p)
{
    addAndMakeVisible (speaker);
    // The speaker repaints itself on a new selection; this redraws the boxes, whose frames show it
    // as well.
    speaker.onSelect = [this] (int) { repaint(); };

    setupColumn (columns[0], "micA", "MIC A");
    setupColumn (columns[1], "micB", "MIC B");
    columns[0].titleLabel.setColour (juce::Label::textColourId, micui::colA);
    columns[1].titleLabel.setColour (juce::Label::textColourId, micui::colB);

    styleKnob (blend);
    addAndMakeVisible (blend);
    // Takes range, value and text from the parameter and keeps slider and parameter in step from
    // here on.
    blendAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "mic.blend", blend);
    blendLabel.setText ("BLEND", juce::dontSendNotification);
    blendLabel.setFont (uiFont (15.0f, true));
    blendLabel.setColour (juce::Label::textColourId, col::ink);
    blendLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (blendLabel);
    blendHint.setText (grivo::tr ("Turn right to mix in mic B"), juce::dontSendNotification);
    blendHint.setFont (uiFont (12.0f, false));
    blendHint.setColour (juce::Label::textColourId, col::mute);
    blendHint.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (blendHint);

    // Must come last: it may disable and fade controls that the lines above create. micsEnabled
    // starts as true, so a session opened on Line Out is greyed here.
    update();
}

// Defined here because the header merely declares SegmentedChoice, and destroying the columns
// needs the full type. Each attachment is a later member than its slider and so is destroyed
// before it.
CabView::~CabView() = default;

// The prefix selects the parameters: "micA" leads to micA.type, micA.position and micA.distance.
void CabView::setupColumn (MicColumn& column, const juce::String& prefix, const juce::String& title)
{
    column.titleLabel.setText (title, juce::dontSendNotification);
    column.titleLabel.setFont (uiFont (15.0f, true));
    addAndMakeVisible (column.titleLabel);

    column.typeChoice = std::make_unique<SegmentedChoice> (parameter (processor, prefix + ".type"),
                                                           juce::StringArray { "Dynamic", "Ribbon", "Condenser" }, false);
    addAndMakeVisible (*column.typeChoice);

    const std::pair<juce::Slider*, juce::Label*> knobs[] { { &column.positionKnob, &column.positionLabel },
                                                           { &column.distanceKnob, &column.distanceLabel } };
    for (const auto& [knob, caption] : knobs)
    {
        styleKnob (*knob);
        addAndMakeVisible (*knob);
        // The knob's address tells the two pairs apart.
        caption->setText (knob == &column.positionKnob ? "Position" : "Distance", juce::dontSendNotification);
        caption->setFont (uiFont (13.0f, true));
        caption->setColour (juce::Label::textColourId, col::mute);
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*caption);
    }

    // A click on any of the column's controls selects its microphone.
    for (auto* child : std::initializer_list<juce::Component*> { &column.titleLabel, column.typeChoice.get(), &column.positionKnob,
                                                                 &column.distanceKnob, &column.positionLabel, &column.distanceLabel })
        child->addMouseListener (this, false);

    column.positionAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, prefix + ".position", column.positionKnob);
    column.distanceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, prefix + ".distance", column.distanceKnob);
}

// Polls the parameters and acts on differences alone, so calling it from a timer costs little
// while nothing changes.
void CabView::update()
{
    const int cab = (int) raw (processor, "cab");
    // Custom IR turns the microphones off only once a response is loaded; until then they stay in
    // use.
    const bool enabled = cab != lineOutCab && ! (cab == customIrCab && processor.irLoaded.load());

    if (enabled != micsEnabled)
    {
        micsEnabled = enabled;
        // Controls that do nothing look it: faded, and they take no clicks.
        const auto alpha = enabled ? 1.0f : inactiveAlpha;
        for (auto& column : columns)
        {
            column.typeChoice->setEnabled (enabled);
            column.positionKnob.setEnabled (enabled);
            column.distanceKnob.setEnabled (enabled);
            for (auto* c : std::initializer_list<juce::Component*> { &column.titleLabel, column.typeChoice.get(), &column.positionKnob,
                                                                     &column.distanceKnob, &column.positionLabel, &column.distanceLabel })
                c->setAlpha (alpha);
        }
        blend.setEnabled (enabled);
        for (auto* c : std::initializer_list<juce::Component*> { &blend, &blendLabel, &blendHint })
            c->setAlpha (alpha);
        // The layout depends on micsEnabled too: the notice band appears or goes and the
        // microphone boxes change height.
        resized();
        repaint();
    }
    // The speaker keeps its own flag and is not given an alpha, since its paint() does its own
    // fading.
    if (enabled != speaker.placementEnabled)
    {
        speaker.placementEnabled = enabled;
        speaker.repaint();
    }

    const float distA = raw (processor, "micA.distance");
    const float distB = raw (processor, "micB.distance");
    const float mix = raw (processor, "mic.blend");
    // Exact comparison is right here, as these are copies of the stored values and not results of
    // arithmetic.
    if (distA == speaker.lastDistA && distB == speaker.lastDistB && mix == speaker.lastBlend)
        return;
    speaker.lastDistA = distA;
    speaker.lastDistB = distB;
    speaker.lastBlend = mix;
    speaker.repaint();
}

// Cuts the width from left to right and the height from top to bottom, each piece taking at most
// what is left. It also runs before the page has a size, hence the clamps.
void CabView::resized()
{
    const int W = getWidth(), H = getHeight();
    const int iw = juce::jmax (0, W - 32), ih = juce::jmax (0, H - 32);
    // The speaker's diameter is bound by its height less 64, so width beyond ih + 70 would not
    // enlarge it.
    const int sw = juce::jmin (iw, 400, ih + 70);
    speaker.setBounds (16, 16, sw, ih);

    int rem = iw - sw;
    // After this gap the two columns and the blend box share the rest as 2 : 2 : 1, less two gaps
    // of 14. With a width of 1032, rem is 580, each column gets (1160 - 56) / 5 = 220 and the
    // blend box 112.
    const int gap = juce::jmin (rem, 20);
    rem -= gap;
    int x = 16 + sw + gap;
    const int cw0 = (2 * rem - 56) / 5;

    const int top = juce::jmax (0, ih - 24);
    const int th = juce::jmin (top, 24);
    const int d1 = top - th;
    const int g1 = juce::jmin (d1, 4);
    const int ch = juce::jmin (d1 - g1, 34);
    // What is left under title and type choice for the knobs. With ih = 400: top 376, d1 352, then
    // 352 - 4 - 34 = 314, and 302 after the next gap.
    int r = d1 - g1 - ch;
    const int g2 = juce::jmin (r, 12);
    r -= g2;
    const int choiceY = 28 + th + g1;
    // Centres a knob block of up to 150 in that space. For r = 302 the offset is 76, so the
    // captions start at 76 + 56 + 34 + 12 = 178.
    const int ky = juce::jmax (0, (r - 150) / 2) + choiceY + ch + g2;
    const int kh = juce::jmin (juce::jmax (r, 0), 150);
    const int lh = juce::jmin (kh, 20);

    for (auto& column : columns)
    {
        const int cw = juce::jmin (rem, cw0);
        column.box = { x, 16, cw, ih };
        rem -= cw;
        const int cgap = juce::jmin (rem, 14);
        rem -= cgap;
        // The halves differ by one unit when the inner width is odd; the distance side takes the
        // extra one.
        const int iw2 = juce::jmax (0, cw - 28), half = iw2 / 2;
        column.titleLabel.setBounds (x + 14, 28, iw2, th);
        column.typeChoice->setBounds (x + 14, choiceY, iw2, ch);
        column.positionLabel.setBounds (x + 14, ky, half, lh);
        column.positionKnob.setBounds (x + 20, ky + lh, juce::jmax (0, half - 12), juce::jmax (0, kh - lh));
        column.distanceLabel.setBounds (x + 14 + half, ky, iw2 - half, lh);
        column.distanceKnob.setBounds (x + 20 + half, ky + lh, juce::jmax (0, iw2 - half - 12), juce::jmax (0, kh - lh));
        x += cw + cgap;
    }

    // Without microphones the boxes end above a band that says why.
    noticeArea = {};
    if (! micsEnabled)
    {
        // With ih = 400 the band starts at 392 and the boxes end at 386, leaving 6 between them.
        // The blend box keeps its full height.
        const int band = juce::jmin (ih, 24);
        const auto left = columns[0].box.getX();
        noticeArea = { left, 16 + ih - band, juce::jmax (0, columns[1].box.getRight() - left), band };
        for (auto& column : columns)
            column.box.setHeight (juce::jmax (0, ih - band - 6));
    }

    blendBox = { x, 16, rem, ih };
    const int bw = juce::jmax (0, rem - 20);
    blendLabel.setBounds (x + 10, 28, bw, th);
    const int hh = juce::jmin (d1, 34);
    blendHint.setBounds (x + 10, 28 + top - hh, bw, hh);
    // Broken between words or phrases, never inside one (Japanese has no
    // spaces for the label to break at).
    {
        const auto border = blendHint.getBorderSize();
        const auto font = blendHint.getFont();
        // Counts the whole lines that fit the label, and asks for at least one even when it is too
        // low.
        const int lines = juce::jmax (1, (int) ((float) (hh - border.getTopAndBottom()) / font.getHeight()));
        // Starts again from the translation at each resize, because the label's present text may
        // hold breaks made for another width.
        blendHint.setText (grivo::breakLines (grivo::tr ("Turn right to mix in mic B"), font,
                                              (float) (bw - border.getLeftAndRight()), lines),
                           juce::dontSendNotification);
    }
    const int knobW = juce::jmin (bw, 130), knobH = juce::jmin (d1 - hh, 130);
    blend.setBounds (x + 10 + (bw - knobW) / 2, 28 + th + (d1 - hh - knobH) / 2, knobW, knobH);
}

void CabView::paint (juce::Graphics& g)
{
    // The boxes change only with the size, the pixel scale, the selected
    // microphone and whether the microphones apply (with the typeface of the
    // note that says why not); the controls over them paint themselves.
    const auto key = grivo::uiTypefaceName() + "/" + juce::String (speaker.selectedMic) + (micsEnabled ? "/on" : "/off");
    boxesPicture.draw (g, getWidth(), getHeight(), key, [this] (juce::Graphics& picture) { paintBoxes (picture); });
}

// Its output is kept under the key built in paint(). Any further state drawn here has to join that
// key, or a change to it would not show.
void CabView::paintBoxes (juce::Graphics& g) const
{
    const int W = getWidth(), H = getHeight();
    g.setColour (col::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    g.setColour (col::line);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f, 12.0f, 1.0f);

    for (int m = 0; m < 2; ++m)
    {
        const auto box = columns[(size_t) m].box.toFloat();
        g.setColour (boxFill);
        g.fillRoundedRectangle (box, 10.0f);
        const bool selected = speaker.selectedMic == m;
        // The selected box's frame fades with the controls while the mics do nothing.
        g.setColour (selected ? micColour (m).withAlpha ((juce::uint8) (micsEnabled ? 0xb2 : 0x4c)) : col::line);
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f, 10.0f,
                                selected ? 1.5f : 1.0f);
    }
    const auto blendArea = blendBox.toFloat();
    g.setColour (boxFill);
    g.fillRoundedRectangle (blendArea, 10.0f);
    g.setColour (col::line);
    g.drawRoundedRectangle (blendArea.getX() + 0.5f, blendArea.getY() + 0.5f, blendArea.getWidth() - 1.0f,
                            blendArea.getHeight() - 1.0f, 10.0f, 1.0f);

    if (! micsEnabled)
    {
        g.setColour (col::mute);
        g.setFont (uiFont (13.0f, false));
        g.drawFittedText (grivo::tr ("Choose a built-in cabinet (not Custom IR / Line Out) to use the mics."),
                          noticeArea, juce::Justification::centred, 1, 0.85f);
    }
}

// Receives clicks on the page itself and those on the columns' controls, which setupColumn() made
// it listen to.
void CabView::mouseDown (const juce::MouseEvent& e)
{
    // A click on a child carries the child's coordinates, so it is converted before being compared
    // with the boxes.
    const auto point = e.getEventRelativeTo (this).getPosition();
    for (int m = 0; m < 2; ++m)
        if (columns[(size_t) m].box.contains (point) && speaker.selectedMic != m)
        {
            // The same steps as SpeakerView::select(), which is private: store, repaint, then
            // notify.
            speaker.selectedMic = m;
            speaker.repaint();
            if (speaker.onSelect)
                speaker.onSelect (m);
        }
}
