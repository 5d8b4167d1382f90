/*
 * Shows a short text centred in a rounded box, with its line breaks and font height worked out
 * before painting. show and resized both lead to breakText, which fits the text into textArea and
 * leaves lines and fontHeight for paint to read. A close button narrows that area, so offerClose
 * runs the layout again.
 */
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
    g.setFont (uiFont (fontHeight, true));
    const auto area = textArea().toFloat();
    // Centres the block of lines: two lines of 13 around a centre of 20 start at 7.
    auto y = area.getCentreY() - fontHeight * (float) lines.size() / 2.0f;
    for (const auto& line : lines)
    {
        // A word wider than the line (a long name) is squeezed, then cut.
        g.drawFittedText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), fontHeight).toNearestInt(),
                          juce::Justification::centred, 1, 0.85f);
        y += fontHeight;
    }
}

juce::Rectangle<int> StatusNotice::textArea() const
{
    // With the close button the side margin grows from 14 to 31: 27 for the button and its inset,
    // and 4 of air.
    auto area = getLocalBounds().reduced (14, 3);
    // The text keeps clear of the close button, evenly on both sides.
    if (closeButton != nullptr)
        area = area.reduced (closeSide + closeInset - 14 + 4, 0);
    return area;
}

void StatusNotice::breakText()
{
    const auto area = textArea();
    for (const auto height : fontHeights)
    {
        const auto font = uiFont (height, true);
        // A box 40 high leaves 34 for text: two lines at 13 or 12, three at 11.
        const int fit = juce::jmax (1, (int) ((float) area.getHeight() / height));
        lines = juce::StringArray::fromLines (grivo::breakLines (text, font, (float) area.getWidth(), fit));
        lines.removeEmptyStrings (false);
        fontHeight = height;
        if (lines.size() <= fit)
            return;
    }
    // Reached when even the smallest size gives too many lines, so the line at fit - 1 exists. The
    // ellipsis comes after measuring; paint's squeeze takes up its width.
    const int fit = juce::jmax (1, (int) ((float) area.getHeight() / fontHeight));
    lines.removeRange (fit, lines.size());
    lines.set (fit - 1, lines[fit - 1].trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026));
}

void StatusNotice::resized()
{
    if (closeButton != nullptr)
        closeButton->setBounds (getWidth() - closeInset - closeSide, closeInset, closeSide, closeSide);
    breakText();
}

void StatusNotice::show (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        breakText();
        repaint();
    }
    // Outside the test above, so a notice hidden elsewhere comes back with the same text.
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
    // The box keeps its size, so nothing else would place the button or break the text for the
    // narrower area.
    resized();
    repaint();
}
