#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include <cmath>
#include <limits>
#include <vector>

// Headless helpers for window tests: mouse events delivered straight to a
// component's handlers, snapshots rendered without a display, and colour
// checks at computed points.
namespace grivo::test
{
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> p, juce::Point<float> downAt, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, 1, dragged);
}

// A press at a point, as the component's mouseDown sees it.
inline void pressAt (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (mouseEventAt (c, p, p));
}

// A full click: down and up at one point.
inline void clickAt (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (mouseEventAt (c, p, p));
    c.mouseUp (mouseEventAt (c, p, p));
}

// A drag from one point to another in a few steps.
inline void dragFromTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (mouseEventAt (c, from, from));
    for (int i = 1; i <= 4; ++i)
        c.mouseDrag (mouseEventAt (c, from + (to - from) * ((float) i / 4.0f), from, true));
    c.mouseUp (mouseEventAt (c, to, from, true));
}

inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Colour distance: the largest difference of the four channels.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// True when some pixel within `radius` of p (image pixels) is within
// `tolerance` of the colour.
inline bool colourNear (const juce::Image& image, juce::Point<float> p, juce::Colour colour, int radius = 1, int tolerance = 24)
{
    const auto px = juce::roundToInt (p.x), py = juce::roundToInt (p.y);
    for (int y = py - radius; y <= py + radius; ++y)
        for (int x = px - radius; x <= px + radius; ++x)
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight()
                && colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

// The contrast ratio of two opaque colours by their relative luminance, as
// the web's accessibility guidelines define it: 1 for equal colours, 21 for
// black on white. Body text wants at least 4.5.
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The contrast of the text drawn in a box of an image against the box's
// background: the background is the colour most of the box's pixels have
// (within a few levels), the text the pixel farthest from it. Render at
// scale 2 or more so that the strokes' cores reach the text's own colour.
inline double textContrastIn (const juce::Image& image, juce::Rectangle<int> box)
{
    box = box.getIntersection (image.getBounds());
    std::vector<juce::Colour> pixels;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            pixels.push_back (image.getPixelAt (x, y));
    if (pixels.empty())
        return 1.0;
    juce::Colour background = pixels.front();
    size_t bestCount = 0;
    for (size_t i = 0; i < pixels.size(); i += 7)
    {
        size_t count = 0;
        for (const auto p : pixels)
            if (colourDistance (p, pixels[i]) <= 6)
                ++count;
        if (count > bestCount)
        {
            bestCount = count;
            background = pixels[i];
        }
    }
    double best = 1.0;
    for (const auto p : pixels)
        best = juce::jmax (best, contrastRatio (p, background));
    return best;
}

// The colour most of a box's pixels have (within a few levels): what a text
// in it is drawn on.
inline juce::Colour dominantColourIn (const juce::Image& image, juce::Rectangle<int> box)
{
    box = box.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    juce::Colour best;
    int bestCount = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Levels rounded to eights, so that a face's fine grain counts as one.
            const auto key = (juce::uint32) ((p.getRed() >> 3) << 10 | (p.getGreen() >> 3) << 5 | (p.getBlue() >> 3));
            if (++counts[key] > bestCount)
            {
                bestCount = counts[key];
                best = p;
            }
        }
    return best;
}

// The height in pixels of the first line of text in a box: the first run of
// rows holding a pixel that stands out from the box's background by 2:1 or
// more (the strokes' cores, not their anti-aliased edges). For a line of
// capitals, their height.
inline int firstLineHeight (const juce::Image& image, juce::Rectangle<int> box)
{
    box = box.getIntersection (image.getBounds());
    const auto background = dominantColourIn (image, box);
    int first = -1, last = -1;
    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        bool ink = false;
        for (int x = box.getX(); x < box.getRight() && ! ink; ++x)
            ink = contrastRatio (image.getPixelAt (x, y), background) >= 2.0;
        if (ink && first < 0)
            first = y;
        if (ink)
            last = y;
        else if (first >= 0)
            break;
    }
    return first < 0 ? 0 : last - first + 1;
}

inline bool fullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// How many pixels of two images of one size differ.
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A software renderer that notes the height of the font of every glyph it
// draws: paint a component into it to learn the smallest text it shows, in
// units of the graphics it was given (pixels at scale 1).
struct TextHeightRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit TextHeightRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        smallest = juce::jmin (smallest, getFont().getHeight());
        ++glyphs;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    float smallest = std::numeric_limits<float>::max();
    int glyphs = 0;
};

// The smallest text a component and its children draw at scale 1.
struct TextHeights
{
    float smallest = std::numeric_limits<float>::max();
    int glyphs = 0;
};

inline TextHeights smallestText (juce::Component& c)
{
    const juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    TextHeightRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, true);
    }
    return { recorder.smallest, recorder.glyphs };
}

// Writes a PNG for looking at by eye; tests never compare against stored images.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace grivo::test
