#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/PedalLooks.h"
#include "ui/faces/CachedPicture.h"

#include <functional>
#include <memory>
#include <vector>

class GrivoProcessor;
class Footswitch;
class PedalRocker;
class SegmentedChoice;
class StackButtons;
class VuMeter;
namespace stompui { struct FaceState; }

// One pedal slot of the board: the chosen pedal's controls bound to the
// slot's parameters, a header with the slot number and pedal name, the menu
// that chooses or removes the pedal, and the drag source and drop target
// through which two slots swap their pedals. The controls exist only for the
// current type and are rebuilt when it changes; knob values live in the
// parameters, never in the controls.
//
// Layout (resized) and painting are kept apart: resized computes the face's
// rectangles and lines below, and the face painters draw from them and from
// the controls' bounds, so every member here is open to them.
class SlotView : public juce::Component,
                 public juce::DragAndDropTarget,
                 public juce::Timer
{
public:
    // The header button showing the slot number and the pedal's name.
    class NameButton : public juce::Button
    {
    public:
        NameButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::String slotNumber; // index + 1, set once
        juce::String pedalName;  // empty for an empty slot
    };

    // A slider of the pedal with the label its face prints. The attachment
    // is declared last so that it goes before its slider.
    struct Knob
    {
        std::unique_ptr<juce::Slider> slider;
        juce::String label;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    SlotView (GrivoProcessor& processor, int index);
    ~SlotView() override;

    // Deletes and recreates every control for the current type.
    void rebuild();

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    // What the face painters read of the slot: its rectangles and the state
    // and bounds of the controls on the face.
    stompui::FaceState faceState() const;
    void parentHierarchyChanged() override;

    // Where the knobs' value bubbles show: inside the pedalboard page (or,
    // for a slot on its own, inside the slot's top-level component), never
    // as windows of their own, which a desktop without a compositor draws
    // as opaque boxes over the captions.
    juce::Component* valuePopupParent();

    // The pedal menu: a section per family, one item per type (id = type),
    // "Remove pedal" (id removeItemId) when the slot holds a pedal.
    static constexpr int removeItemId = 1000;
    static juce::PopupMenu pedalMenu (int currentType);
    void choosePedal (juce::Component* anchor);
    // A menu result as the user's choice: a new type arrives with its
    // defaults, switched on, type last; removing sets only the type.
    void applyMenuResult (int result);

    // Sets a parameter in its own units as one gesture; a missing one is ignored.
    void setParam (const juce::String& id, float value);

    // Drag source.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::String dragDescription() const { return "slot:" + juce::String (index); }
    // The slot index a drag description names, or -1 when it names none.
    static int sourceIndexOf (const juce::var& description);

    // Drop target.
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The FET compressor's meter, every 33 ms while its face shows.
    void timerCallback() override;
    // Where the meter needle heads for the meter choice and the processor's
    // readings of this slot.
    float meterTarget() const;

    // Faces that have painters of their own (the others are drawn by paint).
    void paintTs (juce::Graphics&);
    void paintFuzzFace (juce::Graphics&);
    void paintEp (juce::Graphics&);
    void paintFet (juce::Graphics&);
    void paintMuff (juce::Graphics&);
    void paintWah (juce::Graphics&);
    void paintVibe (juce::Graphics&);
    void paintMutron (juce::Graphics&);

    //==========================================================================
    std::function<void (int dragged, int target)> onSwap;
    bool dragOver = false;
    bool dragStarted = false;
    GrivoProcessor& processor;
    const int index;
    int type = 0;
    const juce::String slotName;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;
    std::vector<Knob> knobs;
    std::vector<std::unique_ptr<PedalRocker>> rockers;
    std::unique_ptr<Footswitch> footswitch;
    std::unique_ptr<SegmentedChoice> brightChoice;
    std::unique_ptr<StackButtons> ratioButtons, meterButtons;
    std::unique_ptr<VuMeter> vuMeter;

    // Face geometry in slot coordinates, written by resized.
    float plateTop = 0.0f;  // Green 808: top of the label plate
    float logoY = 0.0f;     // hammertone faces: centre line of the logo box
    float seamY = 0.0f;     // compact faces: where the knob panel meets the pedal plate
    float titleY = 0.0f;    // Silver Boost: top of the title
    juce::Rectangle<float> treadleBounds; // wah treadle, vibe foot control
    juce::Rectangle<float> eqBounds;      // White Seven fader area
    juce::Rectangle<float> windowBounds;  // vibe and envelope-filter windows
    int centreKnob = -1;    // the lower, smaller middle knob of a three-knob compact face

    juce::TextButton addButton;
    juce::TextButton removeButton;
    NameButton nameButton;

    juce::Rectangle<float> faceBounds; // the pedal's enclosure
    juce::Rectangle<float> ledBounds;  // its LED

    // The face as last painted (see paint).
    CachedPicture facePicture;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotView)
};
