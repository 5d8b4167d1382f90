/*
 * Wraps another typeface and builds the edge table itself only for the glyphs looked up at
 * construction; other requests go straight to the wrapped face. For those glyphs,
 * getEdgeTableForGlyph hints the outline, splitDot sorts its contours, and dotLift turns the gap
 * into a shift in pixels. If either helper declines, the hinted outline is rasterised unmoved.
 */
#include "text/ClearDotTypeface.h"

#include <cmath>
#include <utility>
#include <vector>

namespace grivo
{
// The base class is initialised before the member, so getName() still reads drawnFace before it is
// moved from. It must not be null.
ClearDotTypeface::ClearDotTypeface (juce::Typeface::Ptr drawnFace, const juce::String& styleName)
    : juce::Typeface (drawnFace->getName(), styleName), face (std::move (drawnFace))
{
    juce::Array<float> offsets;
    face->getGlyphPositions ("ij", dotted, offsets);
}

void ClearDotTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    face->getGlyphPositions (text, glyphs, xOffsets);
}

float ClearDotTypeface::dotLift (float dotBottom, float stemTop)
{
    // The clear row is the last whole one above the stem's top row.
    const auto clearRowTop = std::floor (stemTop) - 1.0f;
    const auto lift = dotBottom - clearRowTop;
    // With stemTop 5.0 and dotBottom 4.3 the clear row starts at 4.0, so the lift is 0.3;
    // dotBottom 3.8 gives -0.2, hence 0. The last test matters when both edges are 5.0: the lift
    // would be exactly 1, yet the shapes touch.
    return lift > 0.0f && lift <= 1.0f && dotBottom < stemTop ? lift : 0.0f;
}

bool ClearDotTypeface::splitDot (const juce::Path& glyph, juce::Path& dot, juce::Path& rest)
{
    std::vector<juce::Path> contours;
    for (juce::Path::Iterator i (glyph); i.next();)
    {
        // The empty() test keeps back() valid if the path does not begin with a new sub-path.
        if (i.elementType == juce::Path::Iterator::startNewSubPath || contours.empty())
            contours.emplace_back();
        auto& p = contours.back();
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: p.startNewSubPath (i.x1, i.y1); break;
            case juce::Path::Iterator::lineTo:          p.lineTo (i.x1, i.y1); break;
            case juce::Path::Iterator::quadraticTo:     p.quadraticTo (i.x1, i.y1, i.x2, i.y2); break;
            case juce::Path::Iterator::cubicTo:         p.cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3); break;
            case juce::Path::Iterator::closePath:       p.closeSubPath(); break;
            default: break;
        }
    }
    if (contours.size() < 2)
        return false;

    // The stem is the contour that reaches lowest; the dot, what stands
    // wholly above its top.
    const juce::Path* stem = &contours.front();
    // Y grows downwards, so the largest bottom is the lowest point.
    for (const auto& c : contours)
        if (c.getBounds().getBottom() > stem->getBounds().getBottom())
            stem = &c;
    const auto stemTop = stem->getBounds().getY();

    dot.clear();
    rest.clear();
    dot.setUsingNonZeroWinding (glyph.isUsingNonZeroWinding());
    rest.setUsingNonZeroWinding (glyph.isUsingNonZeroWinding());
    // The strict comparison leaves a touching contour in rest, and the stem always lands there
    // too.
    for (const auto& c : contours)
        (c.getBounds().getBottom() < stemTop ? dot : rest).addPath (c);
    return ! dot.isEmpty();
}

juce::EdgeTable* ClearDotTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    // A positive mat11 also excludes flipped text and a zero divisor below.
    const bool upright = transform.mat01 == 0.0f && transform.mat10 == 0.0f && transform.mat11 > 0.0f;
    if (! upright || ! dotted.contains (glyphNumber))
        return face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    juce::Path path;
    if (! face->getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
        return nullptr;
    // The face's own pixel fitting first, as the face would draw the glyph.
    face->applyVerticalHintingTransform (fontHeight, path);

    juce::Path dot, rest;
    if (splitDot (path, dot, rest))
    {
        // Rows in the drawing's pixels: the renderer puts the glyph's origin
        // on a whole row, so the transform's rows are the image's.
        const auto row = [&transform] (float y) { return transform.mat11 * y + transform.mat12; };
        const auto lift = dotLift (row (dot.getBounds().getBottom()), row (rest.getBounds().getY()));
        if (lift > 0.0f)
        {
            // The lift is in pixels but the path is in font units: at mat11 14, 0.35 pixels become
            // 0.025 units.
            dot.applyTransform (juce::AffineTransform::translation (0.0f, -lift / transform.mat11));
            path = rest;
            path.addPath (dot);
        }
    }
    // Bounds are taken after the lift so they include the raised dot. The caller owns the table.
    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                path, transform);
}
} // namespace grivo
