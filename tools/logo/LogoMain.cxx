// Draws the window's logo, 1290 x 380 pixels with alpha, and writes it as a
// PNG: a knob emblem and the word GRIVO in a warm metal finish. The committed
// resources/logo.png is this program's output:
//     grivo-logo resources/logo.png
#include "files/FileWriting.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int width = 1290, height = 380;

void drawEmblem (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto centre = box.getCentre();
    const auto radius = box.getWidth() * 0.5f;

    // Scale ring: eleven ticks over the knob's travel, the last in red.
    for (int i = 0; i <= 10; ++i)
    {
        const auto angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * (float) i / 10.0f);
        const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
        const auto inner = centre + direction * radius * 0.80f;
        const auto outer = centre + direction * radius * (i % 5 == 0 ? 0.99f : 0.93f);
        g.setColour (i == 10 ? juce::Colour (0xffff3b2f) : juce::Colour (0xffd9c7a3));
        g.drawLine ({ inner, outer }, i % 5 == 0 ? 14.0f : 9.0f);
    }

    // Knob body with a soft top light.
    const auto body = juce::Rectangle<float> (radius * 1.36f, radius * 1.36f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4750), centre.x, body.getY(),
                                             juce::Colour (0xff1c1b1f), centre.x, body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff8c8578));
    g.drawEllipse (body.reduced (3.0f), 6.0f);

    // Pointer at about two o'clock.
    const auto angle = juce::MathConstants<float>::pi * 2.4f;
    const auto direction = juce::Point<float> (std::sin (angle), -std::cos (angle));
    g.setColour (juce::Colour (0xffffb547));
    g.drawLine ({ centre + direction * radius * 0.12f, centre + direction * radius * 0.60f }, 22.0f);
    g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (centre));
}

void drawWord (juce::Graphics& g, juce::Rectangle<float> box)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::Font::getDefaultSansSerifFontName(), 200.0f, juce::Font::bold)
                              .withExtraKerningFactor (0.08f),
                          "GRIVO", 0.0f, 0.0f);
    juce::Path word;
    glyphs.createPath (word);
    word.applyTransform (word.getTransformToScaleToFit (box, true, juce::Justification::centredLeft));

    // A dark edge under the letters keeps them readable on any background.
    g.setColour (juce::Colour (0xff0b0a0c));
    g.strokePath (word, juce::PathStrokeType (10.0f, juce::PathStrokeType::curved));
    const auto bounds = word.getBounds();
    juce::ColourGradient metal (juce::Colour (0xfffff4dc), 0.0f, bounds.getY(),
                                juce::Colour (0xffc8902f), 0.0f, bounds.getBottom(), false);
    metal.addColour (0.55, juce::Colour (0xffe8c27a));
    g.setGradientFill (metal);
    g.fillPath (word);

    // An amber rule under the word, fading out to the right.
    const auto rule = juce::Rectangle<float> (bounds.getX(), box.getBottom() - 12.0f, bounds.getWidth(), 12.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffb547), rule.getX(), 0.0f,
                                             juce::Colour (0x00ffb547), rule.getRight(), 0.0f, false));
    g.fillRoundedRectangle (rule, 6.0f);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: grivo-logo OUTPUT.png\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        drawEmblem (g, { 10.0f, 10.0f, 360.0f, 360.0f });
        drawWord (g, { 400.0f, 40.0f, 880.0f, 300.0f });
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream)
        || grivo::writeFileReplacing (out, stream.getData(), stream.getDataSize()).failed())
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
