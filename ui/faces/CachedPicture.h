#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// A picture of what a component draws behind its moving parts, kept between
// paints. It is drawn once at the pixel scale of the graphics it is painted
// into (a window at scale 2 gets a picture of twice the size, so text and
// edges stay sharp) and drawn again only when the size, the pixel scale or
// the key changes. The key is a text that names everything the picture
// shows (type, geometry, switch states, language ...): when any of it
// changes, so does the key.
class CachedPicture
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    // Draws the picture of `width` x `height` units at the origin of `g`,
    // painting it first with `paint` when it is out of date. An opaque
    // picture (one that paints every pixel it covers) is kept without alpha,
    // which copies instead of blending.
    void draw (juce::Graphics& g, int width, int height, const juce::String& key, const Painter& paint, bool opaque = false);

    // Forgets the picture: the next draw paints it anew.
    void invalidate();

    // How often the picture has been painted (for tests and benchmarks).
    int renderCount() const { return renders; }

private:
    juce::Image image;
    float scale = 0.0f;
    bool opaqueImage = false;
    juce::String key;
    int renders = 0;
};
