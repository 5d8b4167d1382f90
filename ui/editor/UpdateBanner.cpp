/*
 * Draws the update offer and lays its buttons out from the right, leaving the text what remains.
 * The text is put together at paint time from version, a plain field, so whoever changes it while
 * the banner shows must ask for a repaint. Clicks end in the public handlers, which tell the
 * outside first and then hide the banner.
 */
#include "ui/editor/UpdateBanner.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "update/UpdateCheck.h"

UpdateBanner::UpdateBanner()
    : downloadButton (grivo::tr ("Download")),
      laterButton (grivo::tr ("Later")),
      skipButton (grivo::tr ("Skip this version"))
{
    downloadButton.setColour (juce::TextButton::buttonColourId, col::lamp.darker (0.2f));
    downloadButton.onClick = [this] { downloadClicked(); };
    laterButton.onClick = [this] { laterClicked(); };
    skipButton.onClick = [this] { skipClicked(); };
    addAndMakeVisible (downloadButton);
    addAndMakeVisible (laterButton);
    addAndMakeVisible (skipButton);
}

UpdateBanner::~UpdateBanner() = default;

void UpdateBanner::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // One unit less than the bounds, so that the 0.5 offset leaves half a unit at both ends.
    const auto bw = juce::jmax (0.0f, w - 1.0f);
    const auto bh = juce::jmax (0.0f, h - 1.0f);

    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (0.5f, 2.5f, bw, bh, 8.0f);

    g.setColour (col::panel.brighter (0.08f));
    g.fillRoundedRectangle (0.5f, 0.5f, bw, bh, 8.0f);
    g.setColour (col::lamp.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (0.5f, 0.5f, bw, bh, 8.0f, 1.2f);

    g.setColour (col::ink);
    g.setFont (uiFont (13.0f, true));
    // The 348 goes with the button widths in resized: in a banner 600 wide the text ends at 266
    // and Download starts at 290.
    g.drawText (grivo::trf ("GRIVO %1 is available (this is v%2)", version, runningVersion),
                juce::Rectangle<int> (14, 0, juce::jmax (0, getWidth() - 348), getHeight()),
                juce::Justification::centredLeft, true);
}

void UpdateBanner::resized()
{
    const int y = 5;
    const int h = juce::jmax (0, getHeight() - 10);
    int a = juce::jmax (0, getWidth() - 12);

    // Right to left, 6 apart and 6 from the right edge, each as wide as its
    // share allows.
    for (auto [button, wanted] : { std::pair<juce::TextButton*, int> { &skipButton, 130 },
                                   { &laterButton, 66 },
                                   { &downloadButton, 96 } })
    {
        // Earlier entries get their room first. At 600 wide they land at 464, 392 and 290; at 112
        // wide Skip takes the 100 left and the others get no width. Neither width nor a can fall
        // below zero.
        const int width = juce::jmin (a, wanted);
        button->setBounds (a - width + 6, y, width, h);
        a -= width + juce::jmin (a - width, 6);
    }
}

void UpdateBanner::downloadClicked()
{
    if (openUrl)
        openUrl (juce::URL (grivo::releasePage()));
    setVisible (false);
}

void UpdateBanner::laterClicked() { setVisible (false); }

// The banner itself keeps no record of the skipped version; that is left to onSkip.
void UpdateBanner::skipClicked()
{
    if (onSkip)
        onSkip();
    setVisible (false);
}
