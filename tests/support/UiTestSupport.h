#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

// Writes a PNG for looking at by eye; tests never compare against stored images.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace grivo::test
