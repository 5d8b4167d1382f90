#pragma once

#include <juce_graphics/juce_graphics.h>

namespace grivo
{
// A face drawn as another one, but for the dot of i and j. The framework's
// software renderer draws outlines without the face's own hinting: it sets
// each glyph's baseline on a whole pixel and moves the x-height onto a pixel
// edge, nothing more. The gap between the dot and the stem of a bold i is
// 0.06 of the font's height, under a pixel at the window's 13 and 14 pixel
// labels, so the dot's lower edge and the stem's top shared a row and the
// letter read as an l ("Mlc placement"). Here the dot is lifted, never by
// more than a pixel, to the row edge that leaves one whole row clear above
// the stem; where the gap already holds a clear row nothing moves. A
// rotated or sheared drawing has no pixel rows to keep and is drawn as the
// face draws it.
//
// Metrics, widths, glyph numbers and outlines are the face's: text lays out
// exactly as in the face. The name is the face's family and the style the
// one asked for, so a font made by name draws the plain face; the pixel
// change is known only to fonts made from this object (see uiFont).
class ClearDotTypeface final : public juce::Typeface
{
public:
    ClearDotTypeface (juce::Typeface::Ptr drawnFace, const juce::String& styleName);

    // How far up (in pixels) a dot whose lower edge is at pixel row
    // coordinate dotBottom goes, above a stem whose top is at stemTop: 0 when
    // a whole row lies between them already, or when more than a pixel would
    // be needed (the dot touches the stem, or a text too small for any gap).
    static float dotLift (float dotBottom, float stemTop);

    // The glyph path in the font's units, split into the dot and the rest;
    // false when the glyph has no mark standing clear above the rest.
    static bool splitDot (const juce::Path& glyph, juce::Path& dot, juce::Path& rest);

    float getAscent() const override { return face->getAscent(); }
    float getDescent() const override { return face->getDescent(); }
    float getHeightToPointsFactor() const override { return face->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override { return face->getStringWidth (text); }
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override { return face->getOutlineForGlyph (glyphNumber, path); }
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override { return face->isHinted(); }

private:
    const juce::Typeface::Ptr face;
    juce::Array<int> dotted; // the face's glyphs of i and j

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClearDotTypeface)
};
} // namespace grivo
