/*
 * Turns a level in decibels into a needle angle and paints the meter around it. Scale marks and
 * needle share angleFor and one pivot, so the needle points at the mark of its level. Nothing is
 * smoothed or kept between paints; each one shows `levelDb` as it stands.
 */
#include "ui/widgets/VuMeter.h"

#include "text/UiFont.h"

#include <cmath>

float VuMeter::angleFor (float levelDb)
{
    // The angle is linear in amplitude, not in decibels, so the marks crowd together at the low
    // end. At -20 dB the amplitude is 0.1 and the angle -0.8; at 0 dB it is 1, giving -0.8 + 1.6 *
    // 0.9 / 1.3125, about 0.297.
    const auto db = juce::jlimit (-22.0f, 3.5f, levelDb);
    return -0.8f + 1.6f * (std::pow (10.0f, db / 20.0f) - 0.1f) / 1.3125376f;
}

void VuMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff050506));
    g.fillRoundedRectangle (b, 3.0f);

    const juce::Rectangle<float> face (b.getX() + 3.0f, b.getY() + 3.0f,
                                       juce::jmax (0.0f, b.getWidth() - 6.0f), juce::jmax (0.0f, b.getHeight() - 6.0f));
    const auto fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffe6d6ad), fy, juce::Colour (0xfffff3d2), fy + fh));
    g.fillRoundedRectangle (face, 2.0f);

    // The pivot lies below the face: with a face 40 high it is 62 below the top, the radius is
    // 48.8 and the arc's crown sits 13.2 below the top.
    const juce::Point<float> pivot (fx + fw / 2.0f, fy + 1.55f * fh);
    const auto r = 1.22f * fh;
    const auto at = [&] (float radius, float angle)
    {
        return pivot.getPointOnCircumference (radius, angle);
    };

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Hides the needle's lower part, which starts at the pivot outside the face.
        g.reduceClipRegion (face.toNearestInt());

        const auto zero = angleFor (0.0f);
        if (r > 0.0f)
        {
            const auto arc = [&] (float from, float to, juce::Colour colour, float thickness)
            {
                juce::Path p;
                p.addCentredArc (pivot.x, pivot.y, r, r, 0.0f, from, to, true);
                g.setColour (colour);
                g.strokePath (p, juce::PathStrokeType (thickness));
            };
            arc (-0.8f, zero, juce::Colour (0xff1b1b1b), 1.1f);
            arc (zero, 0.8f, juce::Colour (0xffc0261d), 3.0f);
        }

        g.setFont (uiFont (juce::jmin (0.16f * fh, 8.0f), true));
        for (const int level : { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 })
        {
            const auto a = angleFor ((float) level);
            g.setColour (juce::Colour (level > 0 ? 0xffc0261d : 0xff1b1b1b));
            g.drawLine (juce::Line<float> (at (r, a), at (r + 5.0f, a)), 1.0f);
            // These two marks keep their tick but get no number. Signs are dropped, so -3 and +3
            // both read 3 and the colour tells them apart.
            if (level != -2 && level != 2)
            {
                const auto p = at (r + 10.5f, a);
                g.drawText (juce::String (std::abs (level)), juce::Rectangle<float> (p.x - 7.0f, p.y - 5.0f, 14.0f, 10.0f),
                            juce::Justification::centred, false);
            }
        }

        g.setColour (juce::Colour (0xff3a3328));
        g.setFont (uiFont (juce::jmin (0.17f * fh, 9.0f), true));
        g.drawText ("VU", juce::Rectangle<float> (fx, fy + 0.62f * fh, fw, 12.0f), juce::Justification::centred, false);

        const auto a = angleFor (levelDb);
        const juce::Line<float> needle (pivot, at (r + 6.0f, a));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
        g.drawLine (juce::Line<float> (needle.getStart().translated (1.5f, 1.5f), needle.getEnd().translated (1.5f, 1.5f)), 1.4f);
        g.setColour (juce::Colour (0xff111111));
        g.drawLine (needle, 1.2f);
    }

    // Painted after the clip is restored, over scale and needle, like glass.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha ((juce::uint8) 0x38), fy,
                                                       juce::Colours::white.withAlpha ((juce::uint8) 0), fy + fh / 2.0f));
    g.fillRoundedRectangle (fx, fy, fw, 0.45f * fh, 2.0f);
}
