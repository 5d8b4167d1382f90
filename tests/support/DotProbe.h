#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Whether the dot of each i and j of a drawn text stands clear of its stem:
// probes a snapshot in the column of the stem, at rows taken from the
// glyphs' outlines as the text's layout places them.
namespace grivo::test
{
struct DotProbe
{
    juce::juce_wchar character;
    juce::Point<int> dot, stem; // the dot's and the stem's most inked pixels in the column
    float dotInk = 0, stemInk = 0;
    float gapInk = 1; // the least inked pixel between them

    // Dot and stem drawn (a thin stroke between two columns gives each a
    // part of the ink), and a row between them that holds at most a tenth of
    // the ink and a quarter of theirs: the background, to the eye.
    bool clear() const { return dotInk > 0.3f && stemInk > 0.3f && gapInk < 0.1f && gapInk < 0.25f * juce::jmin (dotInk, stemInk); }

    juce::String where() const
    {
        return juce::String::charToString (character) + " at column " + juce::String (dot.x) + ", rows "
             + juce::String (dot.y) + ".." + juce::String (stem.y) + ": ink of dot " + juce::String (dotInk, 2)
             + ", stem " + juce::String (stemInk, 2) + ", gap " + juce::String (gapInk, 2);
    }
};

// How much of the ink colour a pixel holds over the background: 0 the
// background's own colour, 1 the ink's.
inline float inkShare (juce::Colour pixel, juce::Colour background, juce::Colour ink)
{
    const float span = ink.getPerceivedBrightness() - background.getPerceivedBrightness();
    if (std::abs (span) < 1.0e-3f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (pixel.getPerceivedBrightness() - background.getPerceivedBrightness()) / span);
}

// Every i and j of `glyphs` (laid out in a component's coordinates) as drawn
// in `image`, where the component's origin is at `origin` and one unit is
// `scale` pixels. The background is taken in the stem's column just above
// the dot (the pixel least like the ink of the three rows there: a glyph of
// the line above may reach down into one of them).
inline std::vector<DotProbe> probeDots (const juce::Image& image, const juce::GlyphArrangement& glyphs,
                                        juce::Point<float> origin, float scale, juce::Colour ink)
{
    std::vector<DotProbe> probes;
    for (const auto& glyph : glyphs)
    {
        const auto c = glyph.getCharacter();
        if (c != 'i' && c != 'j')
            continue;
        juce::Path outline;
        glyph.createPath (outline);
        outline.applyTransform (juce::AffineTransform::translation (origin).scaled (scale));

        // The outline's contours, each measured along its curve: the stem
        // reaches lowest, the dot stands above it.
        std::vector<juce::Path> paths;
        for (juce::Path::Iterator i (outline); i.next();)
        {
            if (i.elementType == juce::Path::Iterator::startNewSubPath)
                paths.emplace_back().startNewSubPath (i.x1, i.y1);
            else if (i.elementType == juce::Path::Iterator::lineTo)
                paths.back().lineTo (i.x1, i.y1);
            else if (i.elementType == juce::Path::Iterator::quadraticTo)
                paths.back().quadraticTo (i.x1, i.y1, i.x2, i.y2);
            else if (i.elementType == juce::Path::Iterator::cubicTo)
                paths.back().cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
        }
        std::vector<juce::Rectangle<float>> contours;
        for (const auto& path : paths)
        {
            juce::Rectangle<float> r;
            bool first = true;
            for (juce::PathFlatteningIterator i (path, {}, 0.02f); i.next(); first = false)
                r = first ? juce::Rectangle<float>::leftTopRightBottom (juce::jmin (i.x1, i.x2), juce::jmin (i.y1, i.y2),
                                                                         juce::jmax (i.x1, i.x2), juce::jmax (i.y1, i.y2))
                          : juce::Rectangle<float>::leftTopRightBottom (juce::jmin (r.getX(), i.x1, i.x2), juce::jmin (r.getY(), i.y1, i.y2),
                                                                         juce::jmax (r.getRight(), i.x1, i.x2), juce::jmax (r.getBottom(), i.y1, i.y2));
            if (! first && r.getWidth() > 0.0f && r.getHeight() > 0.0f)
                contours.push_back (r);
        }
        if (contours.size() < 2)
            continue;
        const auto lower = [] (const auto& a, const auto& b) { return a.getBottom() < b.getBottom(); };
        const auto stem = *std::max_element (contours.begin(), contours.end(), lower);
        const auto dot = *std::min_element (contours.begin(), contours.end(), lower);

        DotProbe probe { c, {}, {} };
        const auto stemRow = (int) std::floor (stem.getCentreY());
        const auto dotTop = (int) std::floor (dot.getY()) - 1, dotEnd = (int) std::ceil (dot.getBottom()) + 1;

        // The column the dot covers most, which is the stem's too (the
        // stem's contour of a j takes in its tail; a neighbour's stroke can
        // reach into the columns at the edges).
        int column = (int) std::floor (dot.getCentreX());
        float cover = -1.0f;
        for (int x = (int) std::floor (dot.getX()); x < (int) std::ceil (dot.getRight()); ++x)
            if (const auto covered = juce::jmin ((float) x + 1.0f, dot.getRight()) - juce::jmax ((float) x, dot.getX()); covered > cover + 1.0e-3f)
                cover = covered, column = x;
        const auto background = [&] (int x)
        {
            auto far = image.getPixelAt (x, dotTop - 1);
            for (int y = dotTop - 3; y < dotTop; ++y)
                if (std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - ink.getPerceivedBrightness())
                    > std::abs (far.getPerceivedBrightness() - ink.getPerceivedBrightness()))
                    far = image.getPixelAt (x, y);
            return far;
        };
        const auto bg = background (column);
        const auto share = [&] (int y) { return inkShare (image.getPixelAt (column, y), bg, ink); };

        probe.stem = { column, stemRow };
        probe.stemInk = share (stemRow);
        // The dot: the first run of inked rows down the column (the
        // renderer puts the baseline on a whole row, up to half a pixel from
        // where the layout has it, so the outline's rows are only a guide).
        // A dot run into its stem makes one run with it.
        probe.dot = { column, dotTop };
        probe.dotInk = 0.0f;
        for (int y = dotTop; y <= dotEnd && y < stemRow; ++y)
        {
            if (share (y) < 0.3f && probe.dotInk >= 0.3f)
                break;
            if (share (y) > probe.dotInk)
                probe.dotInk = share (y), probe.dot.y = y;
        }
        for (int y = probe.dot.y + 1; y < stemRow; ++y)
            probe.gapInk = juce::jmin (probe.gapInk, share (y));
        probes.push_back (probe);
    }
    return probes;
}

// The glyphs of a text as Graphics::drawText lays them out.
inline juce::GlyphArrangement textGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                          juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
    return glyphs;
}

// The glyphs of a text as Graphics::drawFittedText lays them out.
inline juce::GlyphArrangement fittedGlyphs (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                            juce::Justification justification, int maxLines, float minimumScale = 0.0f)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          justification, maxLines, minimumScale);
    return glyphs;
}

// A label's text as the framework's look draws it, in the label's coordinates.
inline juce::GlyphArrangement labelGlyphs (juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto area = label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    return fittedGlyphs (font, label.getText(), area, label.getJustificationType(),
                         juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
}
} // namespace grivo::test
