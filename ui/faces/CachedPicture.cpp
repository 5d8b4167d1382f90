/*
 * Renders into an image measured in physical pixels and draws that image back scaled down, so a
 * paint with nothing changed costs one image draw.
 */
#include "ui/faces/CachedPicture.h"

void CachedPicture::draw (juce::Graphics& g, int width, int height, const juce::String& newKey, const Painter& paint, bool opaque)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = juce::roundToInt ((float) width * s), h = juce::roundToInt ((float) height * s);
    if (w <= 0 || h <= 0 || s <= 0.0f)
        return;

    if (image.isNull() || image.getWidth() != w || image.getHeight() != h || s != scale || newKey != key || opaque != opaqueImage)
    {
        // A new key alone reuses the image's memory, cleared so that the old picture does not show
        // through.
        if (image.isNull() || image.getWidth() != w || image.getHeight() != h || opaque != opaqueImage)
            image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true);
        else
            image.clear (image.getBounds());
        opaqueImage = opaque;
        scale = s;
        key = newKey;
        ++renders;
        juce::Graphics picture (image);
        picture.addTransform (juce::AffineTransform::scale (s));
        paint (picture);
    }
    const juce::Graphics::ScopedSaveState state (g);
    // Keeps an opacity the caller has set from fading the picture.
    g.setOpacity (1.0f);
    // 100 units at scale 2 are 200 pixels in the image; 1 / s brings them back to 100.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / s));
}

// The empty image alone forces the next draw to paint, whatever key it is given.
void CachedPicture::invalidate()
{
    image = {};
    key = {};
}
