/*
 * Draws a column of push keys for a parameter and turns clicks into parameter changes. Painting
 * and hit testing share the same two layout helpers, so a key is hit where it is drawn. A click
 * only writes the parameter; `selected` follows when the attachment calls back, just as it does
 * for changes from elsewhere.
 */
#include "ui/widgets/StackButtons.h"

#include "text/UiFont.h"

StackButtons::StackButtons (juce::RangedAudioParameter& parameter, juce::StringArray optionTexts, bool lastLights)
    : options (std::move (optionTexts)), lastLightsAll (lastLights)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        selected = juce::roundToInt (value);
        repaint();
    });
    // Runs the callback with the parameter's present value, so `selected` is right before the
    // first paint.
    attachment->sendInitialUpdate();
}

StackButtons::~StackButtons()
{
    // The callback captures this, so it ends before the other members go.
    attachment.reset();
}

float StackButtons::keyHeight() const
{
    // One unit stays free at top and bottom and two between keys. Four keys in a height of 60
    // share 52 units, 13 each; with the last set apart they share 49, 12.25 each.
    const auto n = options.size();
    const auto avail = ((float) getHeight() - 2.0f) - 2.0f * (float) (n - 1);
    return juce::jmin ((lastLightsAll ? avail - 3.0f : avail) / (float) n, 13.0f);
}

float StackButtons::keyTop (int index) const
{
    const auto top = 1.0f + (float) index * (keyHeight() + 2.0f);
    return lastLightsAll && index == options.size() - 1 ? top + 3.0f : top;
}

int StackButtons::keyAt (juce::Point<float> p) const
{
    const auto bw = (float) getWidth() - 2.0f;
    if (options.isEmpty() || p.x < 1.0f || p.x >= bw + 1.0f)
        return -1;

    // Each hit row is a full pitch tall, so the gap above a key belongs to it.
    const auto pitch = keyHeight() + 2.0f;
    // The rows meet without overlapping, so the first match is the only one. The extra 3 units
    // before a set-apart last key belong to no row and give -1.
    for (int i = 0; i < options.size(); ++i)
        if (p.y >= keyTop (i) - 1.0f && p.y < keyTop (i) - 1.0f + pitch)
            return i;
    return -1;
}

void StackButtons::paint (juce::Graphics& g)
{
    const auto n = options.size();
    if (n < 1)
        return;

    const auto bw = (float) getWidth() - 2.0f;
    const auto bh = keyHeight();
    const auto pitch = bh + 2.0f;
    const bool allLit = lastLightsAll && selected == n - 1;

    for (int i = 0; i < n; ++i)
    {
        const auto y = keyTop (i);
        const bool lit = allLit || i == selected;

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle (0.0f, y - 1.0f, juce::jmax (0.0f, bw + 2.0f), juce::jmax (0.0f, pitch), 2.5f);

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (lit ? 0xfffbfaf4 : 0xff8d8f93), y,
                                                           juce::Colour (lit ? 0xffd9d6cb : 0xff5d5f63), y + bh));
        g.fillRoundedRectangle (1.5f, y + 0.5f, juce::jmax (0.0f, bw - 1.0f), juce::jmax (0.0f, bh - 1.0f), 2.0f);

        if (! lit && bw - 1.0f > 3.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
            g.fillRect (juce::Rectangle<float> (3.0f, (float) ((int) y + 1), bw - 4.0f, 1.0f));
        }

        g.setColour (juce::Colour (lit ? 0xff141414 : 0xffe8e8e8));
        g.setFont (uiFont (juce::jmin (0.8f * bh, 9.5f), true));
        g.drawText (options[i], juce::Rectangle<float> (1.0f, y, juce::jmax (0.0f, bw), juce::jmax (0.0f, bh)),
                    juce::Justification::centred, false);
    }
}

void StackButtons::mouseDown (const juce::MouseEvent& e)
{
    const auto index = keyAt (e.position);
    if (index >= 0)
        attachment->setValueAsCompleteGesture ((float) index);
}
