#include "ui/editor/StatusNotice.h"

#include "text/UiFont.h"

StatusNotice::StatusNotice()
{
    setInterceptsMouseClicks (false, false);
}

void StatusNotice::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (box.translated (0.0f, 2.0f), 8.0f);
    g.setColour (col::panel.brighter (0.08f));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (col::lamp);
    g.drawRoundedRectangle (box, 8.0f, 1.6f);

    g.setColour (col::ink);
    g.setFont (uiFont (13.0f, true));
    g.drawFittedText (text, getLocalBounds().reduced (14, 2), juce::Justification::centred, maxLines, 0.9f);
}

void StatusNotice::show (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }
    setVisible (text.isNotEmpty());
}
