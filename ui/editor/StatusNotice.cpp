#include "ui/editor/StatusNotice.h"

#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

StatusNotice::StatusNotice()
{
    // The box lets clicks through to the page; only its close button takes them.
    setInterceptsMouseClicks (false, true);
}

StatusNotice::~StatusNotice() = default;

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
    g.setFont (textFont());
    g.drawFittedText (brokenText, textArea(), juce::Justification::centred, maxLines, 0.9f);
}

juce::Font StatusNotice::textFont()
{
    return uiFont (13.0f, true);
}

void StatusNotice::breakText()
{
    brokenText = grivo::breakLines (text, textFont(), (float) textArea().getWidth(), maxLines);
}

juce::Rectangle<int> StatusNotice::textArea() const
{
    auto area = getLocalBounds().reduced (14, 2);
    // The text keeps clear of the close button, evenly on both sides.
    if (closeButton != nullptr)
        area = area.reduced (closeSide + closeInset - 14 + 4, 0);
    return area;
}

void StatusNotice::resized()
{
    breakText();
    if (closeButton != nullptr)
        closeButton->setBounds (getWidth() - closeInset - closeSide, closeInset, closeSide, closeSide);
}

void StatusNotice::show (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        breakText();
        repaint();
    }
    setVisible (text.isNotEmpty());
}

void StatusNotice::offerClose (std::function<void()> onClose)
{
    closeButton.reset (getLookAndFeel().createDocumentWindowButton (juce::DocumentWindow::closeButton));
    jassert (closeButton != nullptr);
    if (closeButton == nullptr)
        return;
    closeButton->setTooltip (grivo::tr ("Close this notice"));
    closeButton->onClick = std::move (onClose);
    addAndMakeVisible (*closeButton);
    resized();
    repaint();
}
