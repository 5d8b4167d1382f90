/*
 * Gives the amplifier with id "nam" a button whose clicks go to onLoadModel.
 */
#include "ui/AmpPanel.h"

#include "processor/GrivoProcessor.h"

AmpPanel::AmpPanel (GrivoProcessor& p, int index) : processor (p), ampIndex (index)
{
    if (processor.ampInfos[(size_t) ampIndex].id == "nam")
    {
        loadModelButton = std::make_unique<juce::TextButton> ("LOAD MODEL...");
        // Tested at each click, so the owner may set onLoadModel after construction or leave it
        // empty.
        loadModelButton->onClick = [this] { if (onLoadModel) onLoadModel(); };
        addAndMakeVisible (*loadModelButton);
    }
}

AmpPanel::~AmpPanel() = default;

void AmpPanel::paint (juce::Graphics&) {}

void AmpPanel::resized()
{
    if (loadModelButton != nullptr)
        loadModelButton->setBounds (20, 20, 140, 28);
}
