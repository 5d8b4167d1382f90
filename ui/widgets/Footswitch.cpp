/*
 * Paints a foot-operated switch as a push button, a round metal switch or a rubber plate, and
 * sends clicks to its parameter. A click only writes to the attachment; the attachment's callback
 * then stores the new state in on, repaints and tells the owner through onChange. Automation and
 * preset changes arrive by that same callback, so there is one place where the state changes. The
 * three paint helpers are free functions that get nothing but the bounds, so these looks don't
 * differ between on and off.
 */
#include "ui/widgets/Footswitch.h"

#include "ui/look/Shades.h"

namespace
{
using shades::black;
using shades::white;

// Only sets the fill, running from the top left to the bottom right corner of r; the caller draws
// the shape afterwards.
void fillDiagonal (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour from, juce::Colour to)
{
    g.setGradientFill (juce::ColourGradient (from, r.getTopLeft(), to, r.getBottomRight(), false));
}

void paintPushButton (juce::Graphics& g, juce::Rectangle<float> b)
{
    // The button is at most 50 by 42 and centred, so in bounds of 80 by 30 it becomes 50 by 30.
    const auto bw = juce::jmin (b.getWidth(), 50.0f), bh = juce::jmin (b.getHeight(), 42.0f);
    const auto bx = b.getCentreX() - bw * 0.5f, by = b.getCentreY() - bh * 0.5f;

    g.setColour (black (0x73));
    g.fillRoundedRectangle (bx + 1.5f, by + 3.0f, bw, bh, 4.0f);
    g.setColour (juce::Colour (0xff6d7177));
    g.fillRoundedRectangle (bx, by, bw, bh, 4.0f);

    const juce::Rectangle<float> cap (bx + 3.0f, by + 3.0f, juce::jmax (0.0f, bw - 6.0f), juce::jmax (0.0f, bh - 6.0f));
    fillDiagonal (g, cap, juce::Colour (0xfff7f5ee), juce::Colour (0xffb9b6ad));
    g.fillRoundedRectangle (cap, 3.0f);

    if (bw - 10.0f > 0.0f)
    {
        g.setColour (white (0xb2));
        // The highlight's y is cut to a whole unit to keep the thin line sharp: with by at 4.5 it
        // lands on 8.
        g.fillRect (juce::Rectangle<float> (bx + 5.0f, (float) ((int) (by + 3.0f) + 1), bw - 10.0f, 1.0f));
    }
    g.setColour (black (0x40));
    g.drawRoundedRectangle (cap, 3.0f, 1.0f);
}

void paintRoundSwitch (juce::Graphics& g, juce::Rectangle<float> b)
{
    const auto inner = b.reduced (2.0f);
    // The shorter side sets the diameter, so the switch stays round: bounds of 60 by 44 give 40,
    // and the cap inside it 26.4.
    const auto d = juce::jmax (0.0f, juce::jmin (inner.getWidth(), inner.getHeight()));
    const auto ring = juce::Rectangle<float> (d, d).withCentre (inner.getCentre());

    g.setColour (black (0x73));
    g.fillEllipse (ring.translated (1.5f, 3.0f));
    fillDiagonal (g, ring, juce::Colour (0xffe9eaec), juce::Colour (0xff6d7075));
    g.fillEllipse (ring);

    const auto cap = ring.reduced (0.17f * d);
    fillDiagonal (g, cap, juce::Colour (0xfff7f7f8), juce::Colour (0xff8a8d92));
    g.fillEllipse (cap);
    g.setColour (black (0x59));
    g.drawEllipse (cap, 1.0f);
}

void paintRubberPlate (juce::Graphics& g, juce::Rectangle<float> b)
{
    const juce::Rectangle<float> plate (b.getX() + 1.0f, b.getY() + 1.0f,
                                        juce::jmax (0.0f, b.getWidth() - 2.0f), juce::jmax (0.0f, b.getHeight() - 2.0f));
    g.setColour (black (0x59));
    g.fillRoundedRectangle (plate.translated (0.0f, 2.0f), 6.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff4a4b4f), plate.getY(),
                                                       juce::Colour (0xff2c2d31), plate.getBottom()));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (white (0x1a));
    g.drawRoundedRectangle (plate.getX() + 0.5f, plate.getY() + 0.5f,
                            juce::jmax (0.0f, plate.getWidth() - 1.0f), juce::jmax (0.0f, plate.getHeight() - 1.0f), 6.0f, 1.0f);

    const auto pw = plate.getWidth(), ph = plate.getHeight();
    const juce::Rectangle<float> box (plate.getX() + 0.18f * pw, plate.getY() + 0.06f * ph, pw - 0.36f * pw, 0.42f * ph);
    // Without height there is no room for letters, and the font height below is derived from this
    // box.
    if (box.getHeight() <= 0.0f)
        return;

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 0.62f * box.getHeight(), juce::Font::bold)
                   .withHorizontalScale (1.2f));
    // Embossed: a dark shadow below, a faint light above, the letters on top.
    const std::pair<juce::Colour, float> layers[] = { { black (0x59), 1.5f }, { white (0x1a), -0.8f },
                                                      { juce::Colour (0xff3d3e42), 0.0f } };
    for (const auto& [colour, dy] : layers)
    {
        g.setColour (colour);
        g.drawText ("GRIVO", box.translated (0.0f, dy), juce::Justification::centred, false);
    }
}
} // namespace

//==============================================================================
Footswitch::Footswitch (juce::RangedAudioParameter& parameter)
{
    // The value comes in the parameter's own units, hence the threshold halfway between 0 and 1.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        on = value > 0.5f;
        repaint();
        if (onChange)
            onChange();
    });
    // Runs the callback once now, so on matches the parameter before the first paint; onChange is
    // still empty then.
    attachment->sendInitialUpdate();
}

Footswitch::~Footswitch()
{
    // Ends the callbacks first, while the members they use still exist.
    attachment.reset();
}

void Footswitch::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    if (hidden)
        return;
    // The button look wins if both look flags are set.
    if (buttonLook)
        paintPushButton (g, b);
    else if (plateLook)
        paintRubberPlate (g, b);
    else
        paintRoundSwitch (g, b);
}

void Footswitch::mouseDown (const juce::MouseEvent&)
{
    attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}
