#pragma once

#include "amp/PanelTheme.h"
#include "ui/faces/CachedPicture.h"
#include "ui/widgets/SegmentedChoice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class GrivoProcessor;

// The AMP page: the front panel of one amplifier model, built from the
// model's published metadata alone (name, description, parameter list and
// panel theme), so that one class serves every model. The editor replaces
// the panel whenever the amplifier changes.
//
// Building and layout (AmpPanel.cpp) are kept apart from painting
// (AmpPanelPaint.cpp): resized computes the face, the cells and the status
// box, and the painters draw from them and from the controls' bounds.
class AmpPanel : public juce::Component
{
public:
    AmpPanel (GrivoProcessor& processor, int ampIndex);
    ~AmpPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One column of the knob row: a knob with its caption, or a run of
    // consecutive OFF/ON switches sharing the column.
    struct Knob
    {
        bool marker = false;   // centre marker under the caption (cut/boost knobs)
        std::vector<std::unique_ptr<SegmentedChoice>> switches;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    // Set by the editor: opens the neural-model file chooser.
    std::function<void()> onLoadModel;
    std::unique_ptr<juce::TextButton> loadModelButton;   // neural-capture panel only
    // Copied from the processor by the editor's timer, followed by repaint().
    juce::String modelName;
    bool modelPaused = false;
    juce::Rectangle<int> statusArea;

    juce::String name, description;
    amp::PanelTheme theme;
    std::vector<Knob> knobs;
    std::vector<std::pair<std::unique_ptr<juce::Label>, std::unique_ptr<SegmentedChoice>>> choices;
    std::vector<juce::Rectangle<int>> cells;
    juce::Rectangle<int> faceArea;
    juce::TextButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

    // The smooth plate under the name and description on a tread-plate
    // header: as wide as the longer of the two texts.
    juce::Rectangle<float> titlePlateArea (juce::Rectangle<int> titleBox, juce::Rectangle<int> descriptionBox) const;

private:
    void paintStaticFace (juce::Graphics&) const;
    void layOutColumns (int left, int top, int width, int height);
    void layOutChoiceRow (juce::Rectangle<int> row);
    void paintSideHandles (juce::Graphics&) const;
    void paintDiamondPlate (juce::Graphics&) const;
    void paintHeader (juce::Graphics&) const;
    void paintGrille (juce::Graphics&, juce::Rectangle<float> plate) const;
    void paintTitlePlate (juce::Graphics&, juce::Rectangle<int> titleBox, juce::Rectangle<int> descriptionBox) const;
    void paintBadge (juce::Graphics&, juce::Rectangle<float> plate) const;
    void paintNamePlate (juce::Graphics&, juce::Rectangle<float> plate) const;
    void paintFace (juce::Graphics&) const;
    void paintModelStatus (juce::Graphics&) const;
    void paintMarkersAndLabelPlate (juce::Graphics&) const;
    void paintGroups (juce::Graphics&) const;
    juce::Colour faceColourAt (float y) const;

    // Everything the panel paints except the model status never changes
    // after a layout: it is painted once per size, pixel scale and language.
    CachedPicture staticFace;
};
