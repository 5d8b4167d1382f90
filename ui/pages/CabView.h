#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/faces/CachedPicture.h"

#include <array>
#include <functional>
#include <memory>

class GrivoProcessor;
class SegmentedChoice;

// Where the speaker drawing puts things, from the view's size: the speaker's
// radius and centre, the rim that takes clicks, the row of preset buttons and
// the two microphone markers.
struct SpeakerGeometry
{
    SpeakerGeometry (float width, float height);

    float R, cx, cy, rim, buttonY;

    juce::Point<float> marker (int mic, float position) const;
    float positionAt (float x) const; // the position a pointer at x gives, 0..1
    juce::Rectangle<float> button (int k) const;
};

// The speaker with the two microphones in front of it: the markers are
// dragged across the cone (x only) and three buttons jump the selected one
// to the cap, the cone or the edge.
class SpeakerView : public juce::Component
{
public:
    explicit SpeakerView (GrivoProcessor& processor);
    ~SpeakerView() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void (int)> onSelect;

    // Where the notice stands while the microphones cannot be placed: over
    // the speaker, in two lines.
    juce::Rectangle<int> noticeArea() const;

    static constexpr std::array<float, 3> presetPos { 0.0f, 0.55f, 1.0f };
    static constexpr const char* presetNames[3] { "CAP", "CONE", "EDGE" };

    float posA = 0.3f, posB = 0.6f;
    float lastDistA = -1.0f, lastDistB = -1.0f, lastBlend = -1.0f;
    int draggedMic = -1;
    int selectedMic = 0;
    bool placementEnabled = true;

private:
    juce::ParameterAttachment& positionOf (int mic) { return mic == 0 ? *attachmentA : *attachmentB; }
    float shownPosition (int mic) const { return mic == 0 ? posA : posB; }
    void select (int mic);
    void paintSpeaker (juce::Graphics&) const;

    GrivoProcessor& processor;
    CachedPicture speakerPicture;
    std::unique_ptr<juce::ParameterAttachment> attachmentA, attachmentB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerView)
};

// The CAB page: the speaker, a column per microphone (type, position,
// distance) and the blend between them. The microphones act on the built-in
// cabinets only; with a loaded impulse response under Custom IR, or Line Out,
// the page greys its controls and says why.
class CabView : public juce::Component
{
public:
    explicit CabView (GrivoProcessor& processor);
    ~CabView() override;

    // Called by the editor timer while the page shows.
    void update();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    struct MicColumn
    {
        juce::Label titleLabel, positionLabel, distanceLabel;
        std::unique_ptr<SegmentedChoice> typeChoice;
        juce::Slider positionKnob, distanceKnob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> positionAttachment, distanceAttachment;
        juce::Rectangle<int> box;
    };

    GrivoProcessor& processor;
    SpeakerView speaker;
    std::array<MicColumn, 2> columns;
    juce::Slider blend;
    juce::Label blendLabel, blendHint;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> blendAttachment;
    juce::Rectangle<int> blendBox;
    bool micsEnabled = true;
    // Where the page says why the microphones do nothing: a band under the
    // two microphone boxes, which then end above it. Empty while they apply.
    juce::Rectangle<int> noticeArea;

private:
    void setupColumn (MicColumn& column, const juce::String& prefix, const juce::String& title);
    void paintBoxes (juce::Graphics&) const;

    CachedPicture boxesPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabView)
};
