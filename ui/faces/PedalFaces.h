#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

// The painted pedals of the board. A slot lays out its controls and the
// rectangles of its face; the painters here read that plain geometry and
// state and draw everything behind and around the controls, so a face can be
// painted onto an image without a slot. Two paints of the same state give the
// same pixels, textures included, which is what lets a slot keep a picture of
// its face (see faceKey).
namespace stompui
{
// One knob (slider) of the slot: its component bounds in slot coordinates,
// the label of the pedal's knob and the slider's value in its own range.
struct FaceKnob
{
    juce::Rectangle<int> bounds;
    juce::String label;
    double value = 0.0;
};

struct FaceSwitch
{
    juce::Rectangle<int> bounds;
    bool on = false;
};

// What a face reads of its slot, all in slot coordinates.
struct FaceState
{
    int index = 0;                       // 0-based slot number
    int type = 0;                        // 0 empty, 1..24 the pedal type
    juce::Rectangle<float> bounds;       // the slot's local bounds
    juce::Rectangle<float> face, led;    // the enclosure and its LED
    std::vector<FaceKnob> knobs;         // in the pedal's knob order
    std::optional<FaceSwitch> footswitch;
    bool brightChoice = false;           // the boost's bright switch exists
    float plateTop = 0.0f, logoY = 0.0f, seamY = 0.0f, titleY = 0.0f;
    juce::Rectangle<float> treadle, eq, window;
    int centreKnob = -1;                 // the smaller middle knob of a three-knob compact face
    std::vector<juce::Rectangle<int>> rockers;
    std::vector<float> rockerPositions;  // each rocker's position, 0..1, in the order of `rockers`
    std::optional<juce::Rectangle<int>> ratioButtons, meterButtons;
    // The equaliser's first fader: the y of its values 10, 5 and 0 (+15, 0
    // and -15 dB), in slot coordinates.
    std::array<float, 3> eqScaleY {};

    bool lit() const { return footswitch.has_value() && footswitch->on; }
};

// The face of the state's type, or the empty slot.
void paintFace (juce::Graphics&, const FaceState&);

// A text naming everything paintFace draws from the state, and the window's
// typeface (the language): two states with the same key paint the same
// face, so a slot can keep a picture of its face until the key changes.
// Knob values are in it only where the face shows them (the wah's treadle
// and the vibe's foot control); the knobs themselves draw their own values.
juce::String faceKey (const FaceState&);

// The enclosure's outline, the shape the face painters fill (empty for an
// empty slot).
juce::Path faceOutline (const FaceState&);

// An off pedal's face darkened, over its knobs and switches too: a row of
// pedals shows at a glance which ones play. Nothing for a pedal that is on
// or an empty slot.
void paintOffShade (juce::Graphics&, const FaceState&);
inline constexpr juce::uint8 offShadeAlpha = 0x8c;

// The faces painted by the dispatch, each in a file of its own in ui/faces/styles.
void paintEmptySlot (juce::Graphics&, const FaceState&);
void paintCompact (juce::Graphics&, const FaceState&);
void paintBox (juce::Graphics&, const FaceState&);
void paintHammertone (juce::Graphics&, const FaceState&);
void paintTs (juce::Graphics&, const FaceState&);
void paintGold (juce::Graphics&, const FaceState&);
void paintFuzzFace (juce::Graphics&, const FaceState&);
void paintEp (juce::Graphics&, const FaceState&);
void paintFet (juce::Graphics&, const FaceState&);
void paintMuff (juce::Graphics&, const FaceState&);
void paintWah (juce::Graphics&, const FaceState&);
void paintVibe (juce::Graphics&, const FaceState&);
void paintMutron (juce::Graphics&, const FaceState&);

// The slot's name strip button on its local size: slot number, pedal name
// and the menu arrow, each only where there is room for it.
void paintNameButton (juce::Graphics&, float width, float height, const juce::String& slotNumber,
                      const juce::String& pedalName, bool highlighted, bool down);

// The amber mark of a slot that a dragged pedal hovers; below the name strip
// when the slot holds a pedal.
void paintDropHighlight (juce::Graphics&, float width, float height, int type, bool dragOver);

// The red pedal LED, glowing `glow` units around when lit. Draws nothing
// for an empty rectangle.
void drawLed (juce::Graphics&, juce::Rectangle<float> r, bool lit, float glow = 6.0f);

// A closed outline whose bottom edge is `taper` narrower on each side than
// its top, with rounded top and bottom corners: the wah's body, treadle and pad.
juce::Path taperShape (juce::Rectangle<float> r, float taper, float topRadius, float bottomRadius);

// The compact face's title: the kind in lower case with each word
// capitalised ("ANALOG DELAY" -> "Analog Delay").
juce::String kindTitle (const juce::String& kind);

// The compact face's title height: short titles larger.
float kindTitleHeight (const juce::String& title);

// The hammertone face's script name: lower case without the colour word
// ("Orange Phase" -> "phase").
juce::String hammertoneTitle (const juce::String& pedalName);
} // namespace stompui
