#include "ui/SlotView.h"

#include "ui/UiFont.h"

// A plain body until the pedal faces are drawn: the slot's outline, and the
// pedal's enclosure in its colour.
void SlotView::paint (juce::Graphics& g)
{
    if (type < 1 || type > (int) stompui::looks.size())
    {
        g.setColour (col::line.brighter (0.4f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (8.0f, 4.0f), 14.0f, 1.5f);
        return;
    }
    g.setColour (juce::Colour (stompui::looks[(size_t) (type - 1)].bodyColour));
    g.fillRoundedRectangle (faceBounds, 10.0f);
}

void SlotView::paintOverChildren (juce::Graphics& g)
{
    if (! dragOver)
        return;
    g.setColour (juce::Colour (0xffffb547));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (5.0f, 1.0f), 14.0f, 2.5f);
}

void SlotView::NameButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (col::mute);
    g.setFont (uiFont (12.5f, true));
    g.drawText (slotNumber + "  " + pedalName, getLocalBounds().reduced (6, 1), juce::Justification::centredLeft, true);
}
