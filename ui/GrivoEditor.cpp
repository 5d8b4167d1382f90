#include "ui/GrivoEditor.h"

#include "processor/GrivoProcessor.h"

GrivoEditor::GrivoEditor (GrivoProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1100, 540);
}

GrivoEditor::~GrivoEditor()
{
    // The "Mute output" switch lives only as long as its window.
    processor.muted.store (false);
}

void GrivoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}
