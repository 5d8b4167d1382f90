#include "ui/pages/SlotView.h"

#include "ui/faces/PedalFaces.h"
#include "ui/widgets/Footswitch.h"
#include "ui/widgets/PedalRocker.h"
#include "ui/widgets/StackButtons.h"

namespace
{
// What the face painters read of the slot: its rectangles, lines and the
// state and bounds of the controls sitting on the face.
stompui::FaceState faceStateOf (const SlotView& v)
{
    stompui::FaceState s;
    s.index = v.index;
    s.type = v.type;
    s.bounds = v.getLocalBounds().toFloat();
    s.face = v.faceBounds;
    s.led = v.ledBounds;
    for (const auto& k : v.knobs)
        if (k.slider != nullptr)
            s.knobs.push_back ({ k.slider->getBounds(), k.label, k.slider->getValue() });
    if (v.footswitch != nullptr)
        s.footswitch = stompui::FaceSwitch { v.footswitch->getBounds(), v.footswitch->on };
    s.brightChoice = v.brightChoice != nullptr;
    s.plateTop = v.plateTop;
    s.logoY = v.logoY;
    s.seamY = v.seamY;
    s.titleY = v.titleY;
    s.treadle = v.treadleBounds;
    s.eq = v.eqBounds;
    s.window = v.windowBounds;
    s.centreKnob = v.centreKnob;
    for (const auto& r : v.rockers)
    {
        s.rockers.push_back (r->getBounds());
        s.rockerPositions.push_back (r->position);
    }
    if (v.ratioButtons != nullptr)
        s.ratioButtons = v.ratioButtons->getBounds();
    if (v.meterButtons != nullptr)
        s.meterButtons = v.meterButtons->getBounds();

    // The equaliser's scale follows where the first fader puts its values.
    if (! v.knobs.empty() && v.knobs.front().slider != nullptr)
    {
        const auto& fader = *v.knobs.front().slider;
        const bool linear = fader.getSliderStyle() == juce::Slider::LinearVertical;
        const double marks[] = { 10.0, 5.0, 0.0 };
        for (size_t i = 0; i < 3; ++i)
            s.eqScaleY[i] = (float) fader.getY() + (linear ? (float) fader.getPositionOfValue (marks[i]) : 0.0f);
    }
    return s;
}
} // namespace

stompui::FaceState SlotView::faceState() const { return faceStateOf (*this); }

// The face is drawn from a picture kept until what it shows changes (type,
// layout, switch, treadle position, language or pixel scale): the knobs over
// it keep their own pictures, so turning one repaints no face.
void SlotView::paint (juce::Graphics& g)
{
    const auto state = faceStateOf (*this);
    facePicture.draw (g, getWidth(), getHeight(), stompui::faceKey (state),
                      [&state] (juce::Graphics& picture) { stompui::paintFace (picture, state); });
}

void SlotView::paintOverChildren (juce::Graphics& g)
{
    if (type >= 1 && footswitch != nullptr && ! footswitch->on)
        stompui::paintOffShade (g, faceStateOf (*this));
    stompui::paintDropHighlight (g, (float) getWidth(), (float) getHeight(), type, dragOver);
}

void SlotView::NameButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    stompui::paintNameButton (g, (float) getWidth(), (float) getHeight(), slotNumber, pedalName, highlighted, down);
}

void SlotView::paintTs (juce::Graphics& g) { stompui::paintTs (g, faceStateOf (*this)); }
void SlotView::paintFuzzFace (juce::Graphics& g) { stompui::paintFuzzFace (g, faceStateOf (*this)); }
void SlotView::paintEp (juce::Graphics& g) { stompui::paintEp (g, faceStateOf (*this)); }
void SlotView::paintFet (juce::Graphics& g) { stompui::paintFet (g, faceStateOf (*this)); }
void SlotView::paintMuff (juce::Graphics& g) { stompui::paintMuff (g, faceStateOf (*this)); }
void SlotView::paintWah (juce::Graphics& g) { stompui::paintWah (g, faceStateOf (*this)); }
void SlotView::paintVibe (juce::Graphics& g) { stompui::paintVibe (g, faceStateOf (*this)); }
void SlotView::paintMutron (juce::Graphics& g) { stompui::paintMutron (g, faceStateOf (*this)); }
