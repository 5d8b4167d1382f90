/*
 * Paints one amplifier's front panel back to front from the theme, the texts and the geometry that
 * layout left in faceArea, cells and the controls' bounds. Everything fixed goes through
 * paintStaticFace into a cached picture, and the model status is drawn over that on each paint.
 * The header takes one of three forms, grille, badge or printed title, and the knob groups take
 * one of two, boxes or brackets. The painters are const and share no state but these members, so
 * layout must have run first, and within the static face the order of calls decides what covers
 * what.
 */
#include "ui/pages/AmpPanel.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/Shades.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Rectangle;

using shades::argb;
using shades::black;
using shades::white;

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

// The status text depends on modelName and modelPaused, which can change without a new layout, so
// it is painted live. Anything added to paintStaticFace must depend only on the size, scale and
// typeface or on values fixed for the panel's life, or the cached picture will go stale.
void AmpPanel::paint (juce::Graphics& g)
{
    // The face changes only with the size, the pixel scale and the window's
    // typeface (its language); the knobs over it keep their own pictures.
    staticFace.draw (g, getWidth(), getHeight(), grivo::uiTypefaceName(),
                     [this] (juce::Graphics& face) { paintStaticFace (face); });

    // The status box lies inside the face, clear of every frame and group
    // drawn after it, so it can go on top of the cached face.
    if (loadModelButton != nullptr)
        paintModelStatus (g);
}

// Works from the back forwards: body, hatching, handles and header, then the face with its frames,
// label plate and groups. Moving a step changes what hides what.
void AmpPanel::paintStaticFace (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (argb (theme.panelTop), y, argb (theme.panelBottom), y + h));
    g.fillRoundedRectangle (bounds, 14.0f);

    // Fine 45-degree hatching over the whole panel, light on dark panels.
    g.setColour (argb (theme.panelTop).getPerceivedBrightness() < 0.5f ? white (0x09) : black (0x0f));
    // Each line climbs from the bottom edge at u to the top edge at u + h, so starting at -h makes
    // the first one end in the top left corner. A panel 900 wide and 400 high gets (900 + 400) / 4
    // = 325 lines.
    for (auto u = -h; u < w; u += 4.0f)
        g.drawLine (u, y + h, u + h, y, 1.0f);

    g.setColour (argb (theme.outline));
    // The outline is inset by 1 so that its 1.5 stroke, 0.75 to either side, stays inside the
    // component. The jmax calls keep the size from going negative on a tiny panel.
    g.drawRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 14.0f, 1.5f);

    if (theme.sideHandles)
        paintSideHandles (g);
    // Must come before paintHeader, which lays the title plate on top of the tread.
    if (theme.diamondPlate)
        paintDiamondPlate (g);
    paintHeader (g);
    paintFace (g);

    const auto F = faceArea.toFloat();
    if (theme.chromeFrame)
    {
        g.setGradientFill (juce::ColourGradient::vertical (argb (0xfff2f3f5), F.getY(), argb (0xff8a8e94), F.getBottom()));
        g.drawRoundedRectangle (F.getX() + 1.0f, F.getY() + 1.0f, juce::jmax (0.0f, F.getWidth() - 2.0f),
                                juce::jmax (0.0f, F.getHeight() - 2.0f), 8.0f, 2.5f);
    }
    if (theme.sideHandles)
    {
        // This inner frame sits 8 units inside the face. paintGroups insets its boxes to clear it,
        // so the two distances have to change together.
        g.setColour (argb (theme.ink).withAlpha ((juce::uint8) 0xd9));
        g.drawRoundedRectangle (F.getX() + 8.0f, F.getY() + 8.0f, juce::jmax (0.0f, F.getWidth() - 16.0f),
                                juce::jmax (0.0f, F.getHeight() - 16.0f), 12.0f, 1.6f);
    }

    if (! knobs.empty())
        paintMarkersAndLabelPlate (g);
    if (! theme.groups.empty() && ! cells.empty())
        paintGroups (g);

    // Drawn after the groups and the label plate, so the face's edge stays unbroken over whatever
    // reaches it.
    g.setColour (argb (theme.stripBottom).darker (0.6f));
    g.drawRoundedRectangle (F, 8.0f, 2.0f);

    if (! choices.empty())
    {
        // Separates the knobs from the row of choices in the bottom 62 units of the face.
        // paintGroups ends its frames by the same 62.
        g.setColour (black (0x40));
        g.drawLine (F.getX() + 14.0f, F.getBottom() - 62.0f, F.getRight() - 14.0f, F.getBottom() - 62.0f, 1.0f);
    }
}

// Draws a mirrored handle at each side, working from an outer strip up to 30 units wide that
// starts 4 units in from the panel's edge. The strip itself is not painted; it only positions the
// slots and the grip.
void AmpPanel::paintSideHandles (juce::Graphics& g) const
{
    const auto x = 0.0f, y = 0.0f, w = (float) getWidth(), h = (float) getHeight();
    const auto hw = juce::jmin (juce::jmax (0.0f, w - 8.0f), 30.0f);
    const auto hh = juce::jmax (0.0f, h - 8.0f);
    const auto ty = y + 4.0f;

    for (const bool left : { true, false })
    {
        // With a panel 900 wide, the left strip runs from 4 to 34 and the right one from 4 + 892 -
        // 30 = 866 to 896.
        const auto hx = left ? x + 4.0f : x + 4.0f + juce::jmax (0.0f, w - 8.0f) - hw;

        for (const auto frac : { 0.15f, 0.85f })
        {
            // The slot is 16 wide and centred 11 units from the strip's outer edge: 7 to 23 on the
            // left of a 900 wide panel, 877 to 893 on the right.
            const auto bx = left ? hx + 11.0f - 8.0f : hx + hw - 11.0f - 8.0f;
            const auto top = ty + frac * hh - 4.0f;
            g.setColour (argb (0xff050506));
            g.fillRoundedRectangle (bx, top, 16.0f, 8.0f, 4.0f);
            g.setColour (white (0x26));
            g.drawRoundedRectangle (bx, top + 0.8f, 16.0f, 8.0f, 4.0f, 0.8f);
        }

        const auto bl = 0.42f * hh;
        const auto top = ty + hh / 2.0f - bl / 2.0f;
        // The grip is centred 6 units from the strip's inner edge, so it overhangs the strip by 2
        // towards the face: 20 to 36 on the left of a 900 wide panel, 864 to 880 on the right.
        const auto gx = left ? hx + hw - 6.0f - 8.0f : hx + 6.0f - 8.0f;
        g.setColour (black (0x8c));
        g.fillRoundedRectangle (gx + 2.0f, top + 4.0f, 16.0f, bl, 7.0f);
        g.setGradientFill (juce::ColourGradient (argb (0xff3a3b3e), gx, top, argb (0xff060607), gx + 16.0f, top + bl, false));
        g.fillRoundedRectangle (gx, top, 16.0f, bl, 7.0f);
        g.setColour (white (0x2e));
        g.drawRoundedRectangle (gx + 0.5f, top + 0.5f, 15.0f, juce::jmax (0.0f, bl - 1.0f), 7.0f, 1.0f);
    }
}

void AmpPanel::paintDiamondPlate (juce::Graphics& g) const
{
    const auto Fy = (float) faceArea.getY();
    // Ends 6 units above the face, since it starts at 6 and is Fy - 12 high. With the face at 80
    // it covers 6 to 74.
    const Rectangle<float> P (6.0f, 6.0f, juce::jmax (0.0f, (float) getWidth() - 12.0f), juce::jmax (0.0f, Fy - 12.0f));
    g.setGradientFill (juce::ColourGradient::vertical (argb (0xffe4e6e9), P.getY(), argb (0xff8e9298), P.getBottom()));
    g.fillRoundedRectangle (P, 10.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Bars are placed by their centres and hang over the plate's edges; the clip cuts them
        // there, and the outline is drawn after the clip is released.
        g.reduceClipRegion (P.getSmallestIntegerContainer());

        // Raised bars in a staggered grid, turned one way and the other in a
        // checkerboard, as on tread plate.
        juce::Path bar;
        // Centred on the origin so that the rotation turns the bar about its own middle before it
        // is moved into place.
        bar.addRoundedRectangle (-6.5f, -1.6f, 13.0f, 3.2f, 1.6f);
        juce::Path shadows, bars;
        int row = 0;
        for (auto ry = P.getY() + 4.0f; ry < P.getBottom(); ry += 14.0f, ++row)
        {
            int column = 0;
            // Odd rows start 11 units in, half the 22 unit column spacing, which gives the
            // stagger.
            for (auto bx = P.getX() + (row % 2 == 0 ? 0.0f : 11.0f); bx < P.getRight(); bx += 22.0f, ++column)
            {
                const auto turn = (column % 2 == 0) ? 0.6f : -0.6f;
                const auto place = juce::AffineTransform::rotation (turn).translated (bx, ry);
                // Shadows and bars are collected in separate paths so that each is filled in one
                // go, with every shadow below every bar.
                shadows.addPath (bar, place.translated (0.8f, 1.0f));
                bars.addPath (bar, place);
            }
        }
        g.setColour (black (0x47));
        g.fillPath (shadows);
        g.setColour (white (0xbf));
        g.fillPath (bars);
    }

    g.setColour (black (0x80));
    g.drawRoundedRectangle (P, 10.0f, 1.2f);
}

// The theme flags are tested in order, so darkTitlePlate wins if badgePlate is set too. The grille
// and badge headers show the name through paintNamePlate and leave the description out; only the
// last branch prints it.
void AmpPanel::paintHeader (juce::Graphics& g) const
{
    const auto Fy = (float) faceArea.getY();
    const Rectangle<float> plate (8.0f, 8.0f, juce::jmax (0.0f, (float) getWidth() - 16.0f), juce::jmax (0.0f, Fy - 14.0f));

    if (theme.darkTitlePlate)
    {
        paintGrille (g, plate);
    }
    else if (theme.badgePlate)
    {
        paintBadge (g, plate);
    }
    else
    {
        // The line runs up to the BYPASS button, where the longest
        // descriptions fit whole (in the wider Japanese face too).
        const auto right = bypassButton.getX() - 16;
        // With the button at x = 760, right is 744 and the description gets 744 - 26 = 718 units.
        // The width never drops below 560.
        Rectangle<int> titleBox (26, 12, 400, 32), descriptionBox (26, 40, juce::jmax (560, right - 26), 18);
        if (theme.diamondPlate)
        {
            // Tread plate has no room between its bars for a printed line:
            // name and description go on a smooth plate riveted over it,
            // clear of the tread plate's lower edge.
            titleBox.setY (10);
            descriptionBox = descriptionBox.withY (37).withHeight (16);
            paintTitlePlate (g, titleBox, descriptionBox);
        }
        g.setColour (argb (theme.titleInk));
        g.setFont (uiFont (26.0f, true));
        g.drawText (name, titleBox, juce::Justification::centredLeft, true);
        g.setColour (argb (theme.titleInk).withAlpha ((juce::uint8) 0xbf));
        g.setFont (uiFont (13.0f, false));
        // Keeps to one line and may squeeze the text to 90% of its width before shortening it.
        g.drawFittedText (description, descriptionBox, juce::Justification::centredLeft, 1, 0.9f);
    }
}

// Only measures, so the plate's area can be had without painting. With the boxes paintHeader
// passes (title at 26, 10 and description ending at 53), the plate runs from 8 to 56 in height,
// and a text 300 wide gives it 16 to 338 in width.
Rectangle<float> AmpPanel::titlePlateArea (Rectangle<int> titleBox, Rectangle<int> descriptionBox) const
{
    // These fonts must match the ones paintHeader sets for the two texts, or the plate will no
    // longer fit them. The local variable hides the helper function of the same name.
    const auto textWidth = juce::jmax (uiFont (26.0f, true).getStringWidthFloat (name),
                                       uiFont (13.0f, false).getStringWidthFloat (description));
    const auto left = (float) titleBox.getX() - 10.0f;
    // A long text stops the plate 6 units past the description box, because the text itself is cut
    // at the box.
    const auto right = juce::jmin ((float) titleBox.getX() + textWidth + 12.0f, (float) descriptionBox.getRight() + 6.0f);
    const auto top = (float) titleBox.getY() - 2.0f;
    return { left, top, juce::jmax (0.0f, right - left), juce::jmax (0.0f, (float) descriptionBox.getBottom() + 3.0f - top) };
}

void AmpPanel::paintTitlePlate (juce::Graphics& g, Rectangle<int> titleBox, Rectangle<int> descriptionBox) const
{
    const auto plate = titlePlateArea (titleBox, descriptionBox);
    g.setColour (black (0x47));
    g.fillRoundedRectangle (plate.translated (0.8f, 1.2f), 4.0f);
    g.setGradientFill (juce::ColourGradient::vertical (argb (0xfff2f3f5), plate.getY(), argb (0xffc4c8cd), plate.getBottom()));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (black (0x66));
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);
    // A rivet at each end.
    for (const auto rx : { plate.getX() + 5.0f, plate.getRight() - 5.0f })
    {
        g.setGradientFill (juce::ColourGradient (argb (0xffffffff), rx - 1.5f, plate.getCentreY() - 1.5f,
                                                 argb (0xff7d8288), rx + 1.5f, plate.getCentreY() + 1.5f, false));
        g.fillEllipse (rx - 2.0f, plate.getCentreY() - 2.0f, 4.0f, 4.0f);
    }
}

// Layers a dark plate, faint vertical sheens, the woven lattice and then the name plate, all but
// the first inside a clip so that the pattern can overrun the edges.
void AmpPanel::paintGrille (juce::Graphics& g, Rectangle<float> P) const
{
    g.setGradientFill (juce::ColourGradient::vertical (argb (0xff3a3c40), P.getY(), argb (0xff141517), P.getBottom()));
    g.fillRoundedRectangle (P, 6.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (P.getSmallestIntegerContainer());

        // Nine sheens start at 25% to 65% of the plate's width, 5% apart, each fading towards the
        // right.
        for (int j = 0; j < 9; ++j)
        {
            const auto sx = P.getX() + (0.25f + 0.05f * (float) j) * P.getWidth();
            g.setGradientFill (juce::ColourGradient::horizontal (argb (0x30ffffff), sx, argb (0x08ffffff), sx + 14.0f));
            g.fillRect (Rectangle<float> (sx, P.getY(), 12.0f, P.getHeight()));
        }

        // Diamonds 26 wide and 22 high, in rows 11 apart with odd rows shifted by 13, share their
        // sloping edges and so form one continuous mesh. The loops start and end outside the plate
        // to leave no gap at its border.
        juce::Path lattice;
        int row = 0;
        for (auto dy = P.getY() - 11.0f; dy < P.getBottom() + 11.0f; dy += 11.0f, ++row)
            for (auto dx = P.getX() - 26.0f + (row % 2 == 1 ? 13.0f : 0.0f); dx < P.getRight() + 26.0f; dx += 26.0f)
            {
                lattice.startNewSubPath (dx, dy - 11.0f);
                lattice.lineTo (dx + 13.0f, dy);
                lattice.lineTo (dx, dy + 11.0f);
                lattice.lineTo (dx - 13.0f, dy);
                lattice.closeSubPath();
            }
        g.setColour (argb (0xff070708));
        g.strokePath (lattice, juce::PathStrokeType (3.2f));
        g.setColour (white (0x1a));
        // The same lattice again, thinner, lighter and 1.2 higher, reads as light catching the
        // upper side of each strand.
        g.strokePath (lattice, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, -1.2f));
        paintNamePlate (g, P);
    }

    // Outside the clip, because half of the 2 unit stroke lies beyond P and would be cut off.
    // paintBadge does the same.
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (P, 6.0f, 2.0f);
}

void AmpPanel::paintBadge (juce::Graphics& g, Rectangle<float> P) const
{
    g.setColour (argb (0xff17181a));
    g.fillRoundedRectangle (P, 6.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (P.getSmallestIntegerContainer());

        // A mesh of hexagons, a corner straight up and one straight down.
        constexpr float radius = 4.2f, pitch = 7.274613f, rowPitch = 6.3f;
        // The corners at 30, 90, 150 degrees and so on make a hexagon 4.2 * sqrt(3) = 7.2746 wide,
        // which is pitch, and rows mesh at 1.5 * 4.2 = 6.3, which is rowPitch. A new radius needs
        // both constants recalculated.
        juce::Path hexagon;
        for (int i = 0; i < 6; ++i)
        {
            const auto a = juce::degreesToRadians (30.0f + 60.0f * (float) i);
            const juce::Point<float> corner (radius * std::cos (a), radius * std::sin (a));
            if (i == 0)
                hexagon.startNewSubPath (corner);
            else
                hexagon.lineTo (corner);
        }
        hexagon.closeSubPath();

        juce::Path mesh;
        int row = 0;
        for (auto cy = P.getY() - radius; cy < P.getBottom() + radius; cy += rowPitch, ++row)
            for (auto cx = P.getX() - pitch + (row % 2 == 1 ? pitch / 2.0f : 0.0f); cx < P.getRight() + pitch; cx += pitch)
                mesh.addPath (hexagon, juce::AffineTransform::translation (cx, cy));
        g.setColour (argb (0xff0b0b0c));
        g.strokePath (mesh, juce::PathStrokeType (2.2f));
        g.setColour (white (0x12));
        g.strokePath (mesh, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.0f, -1.0f));

        // The badge sits on the mesh, not under it: a mesh over the figures
        // broke them into fragments that no longer read as a number.
        const auto badgeFont = juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jmax (0.1f, 1.05f * P.getHeight()),
                                           juce::Font::bold)
                                   .withHorizontalScale (1.15f);
        const Rectangle<float> badgeArea (P.getX(), P.getY() + 0.04f * P.getHeight(), P.getWidth(), P.getHeight());
        g.setFont (badgeFont);
        g.setColour (black (0xb3));
        // The dark copy, offset right and down, goes first so that the light one on top appears
        // raised.
        g.drawText (juce::String (theme.badge), badgeArea.translated (1.5f, 2.0f), juce::Justification::centred, false);
        g.setColour (argb (0xffd8dadc));
        g.drawText (juce::String (theme.badge), badgeArea, juce::Justification::centred, false);
        paintNamePlate (g, P);

        // The word is turned into a path because it is stroked as hollow outlines, whereas
        // drawText would fill it. Its baseline sits 8 units above the plate's bottom edge.
        juce::GlyphArrangement word;
        word.addLineOfText (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold Italic", 26.0f), "GRIVO",
                            P.getRight() - 330.0f, P.getBottom() - 8.0f);
        juce::Path outlines;
        word.createPath (outlines);
        g.setColour (argb (0xffd0d2d4));
        g.strokePath (outlines, juce::PathStrokeType (1.4f));
    }

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (P, 6.0f, 2.0f);
}

void AmpPanel::paintNamePlate (juce::Graphics& g, Rectangle<float> P) const
{
    // The headers without a printed title carry the model's name on a small
    // plate at their left end, as a maker's badge on the cloth.
    const auto font = uiFont (juce::jmin (20.0f, juce::jmax (0.1f, 0.5f * P.getHeight())), true);
    // Leaves at least 4 units above and below the plate. A header 8 units high or less brings this
    // to zero or below, and nothing is drawn.
    const auto plateHeight = juce::jmin (P.getHeight() - 8.0f, font.getHeight() + 10.0f);
    if (plateHeight <= 0.0f || name.isEmpty())
        return;
    // The extra 24 is the 12 unit margin on each side that the text rectangle takes off again
    // below. A long name is held 14 units from both ends of the header and then squeezed to as
    // little as 80%.
    const auto plateWidth = juce::jmin (P.getWidth() - 28.0f, textWidth (font, name) + 24.0f);
    const Rectangle<float> plate (P.getX() + 14.0f, P.getCentreY() - plateHeight / 2.0f, juce::jmax (0.0f, plateWidth), plateHeight);
    g.setColour (argb (0xf00c0c0d));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (white (0x40));
    g.drawRoundedRectangle (plate.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (argb (theme.titleInk));
    g.setFont (font);
    g.drawFittedText (name, plate.reduced (12.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

void AmpPanel::paintFace (juce::Graphics& g) const
{
    const auto F = faceArea.toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (argb (theme.stripTop), F.getY(), argb (theme.stripBottom), F.getBottom()));
    g.fillRoundedRectangle (F, 8.0f);

    if (F.getHeight() > 0.0f)
    {
        // Vertical brushing.
        juce::RectangleList<float> strokes;
        // The strokes are 1 wide and 3 apart, so they cannot overlap and are added without the
        // cost of merging, then filled together.
        for (auto vx = F.getX(); vx < F.getRight(); vx += 3.0f)
            strokes.addWithoutMerging ({ (float) (int) vx, F.getY(), 1.0f, F.getHeight() });
        g.setColour (black (0x0d));
        g.fillRectList (strokes);
    }
}

// Shows one of three states in statusArea: paused, model loaded or no model. Called only when the
// panel has a load button.
void AmpPanel::paintModelStatus (juce::Graphics& g) const
{
    const auto area = statusArea.toFloat();
    const auto sx = area.getX(), sy = area.getY(), sw = area.getWidth(), sh = area.getHeight();
    g.setColour (black (0x59));
    g.fillRoundedRectangle (area, 6.0f);

    // Pausing takes precedence over the model's name, which stays hidden until modelPaused is
    // cleared.
    if (modelPaused)
    {
        g.setColour (argb (0x40e0483e));
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (argb (0xffff7a70));
        g.drawRoundedRectangle (sx + 0.5f, sy + 0.5f, juce::jmax (0.0f, sw - 1.0f), juce::jmax (0.0f, sh - 1.0f), 6.0f, 1.2f);
        g.setColour (argb (0xffffd9d6));
        g.setFont (uiFont (13.0f, true));
        g.drawFittedText (grivo::tr ("PAUSED to protect your audio driver: the CPU can't keep up at this buffer size. "
                                     "Retrying shortly; a larger buffer size fixes it."),
                          Rectangle<float> (sx + 12.0f, sy + 2.0f, juce::jmax (0.0f, sw - 24.0f), juce::jmax (0.0f, sh - 4.0f)).toNearestInt(),
                          juce::Justification::centredLeft, 2);
        return;
    }

    const Rectangle<float> text (sx + 12.0f, sy, juce::jmax (0.0f, sw - 24.0f), juce::jmax (0.0f, sh));
    if (modelName.isNotEmpty())
    {
        g.setColour (argb (theme.ink));
        g.setFont (uiFont (15.0f, true));
        g.drawText (modelName, text, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (argb (theme.ink).withAlpha ((juce::uint8) 0x99));
        g.setFont (uiFont (15.0f, false));
        g.drawText (grivo::tr ("No model loaded: click LOAD MODEL and choose a .nam file"), text, juce::Justification::centredLeft, true);
    }
}

void AmpPanel::paintMarkersAndLabelPlate (juce::Graphics& g) const
{
    g.setColour (argb (theme.ink));
    for (const auto& knob : knobs)
    {
        // Columns of switches have no caption to hang a marker on, so they are passed over along
        // with the unmarked knobs.
        if (! knob.marker || knob.label == nullptr)
            continue;
        const auto b = knob.label->getBounds().toFloat();
        const auto my = b.getBottom() + 5.0f, mx = b.getCentreX();
        juce::Path arrows;
        // Two triangles point away from each other, centred 5 units below the caption. For a
        // caption centred at 100 the bases stand at 98 and 102 and the tips at 92 and 108.
        arrows.addTriangle (mx - 2.0f, my - 4.0f, mx - 2.0f, my + 4.0f, mx - 8.0f, my);
        arrows.addTriangle (mx + 2.0f, my - 4.0f, mx + 2.0f, my + 4.0f, mx + 8.0f, my);
        g.fillPath (arrows);
    }

    // A colour of 0 means the theme has no label plate. The captions are child components, so they
    // are painted over the plate.
    if (theme.labelPlate != 0)
    {
        const auto F = faceArea.toFloat();
        const Rectangle<float> plate (F.getX() + 2.0f, F.getY() + 12.0f, juce::jmax (0.0f, F.getWidth() - 4.0f), 34.0f);
        g.setColour (argb (theme.labelPlate));
        g.fillRect (plate);
        g.setColour (argb (theme.labelPlate).darker (0.4f));
        g.fillRect (Rectangle<float> (plate.getX(), (float) (int) plate.getY(), plate.getWidth(), 1.0f));
        g.fillRect (Rectangle<float> (plate.getX(), (float) ((int) plate.getBottom() - 1), plate.getWidth(), 1.0f));
    }
}

// Repeats paintFace's gradient so that a patch in this colour blends into the face. On a face from
// 90 to 290, y = 140 gives t = 0.25; heights outside are clamped, and a face without height gives
// the top colour.
juce::Colour AmpPanel::faceColourAt (float y) const
{
    const auto F = faceArea.toFloat();
    const auto t = F.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (y - F.getY()) / F.getHeight()) : 0.0f;
    return argb (theme.stripTop).interpolatedWith (argb (theme.stripBottom), t);
}

// Frames each run of columns named by the theme, either as a box titled along its top or as a
// bracket titled along its bottom. All frames stop above the row of choices when there is one.
void AmpPanel::paintGroups (juce::Graphics& g) const
{
    const auto F = faceArea.toFloat();
    const auto ink = argb (theme.ink);
    const auto bottom = choices.empty() ? F.getBottom() : F.getBottom() - 62.0f;
    const auto titleFont = uiFont (11.0f, true);
    const auto captionFont = uiFont (12.5f, true);
    g.setFont (titleFont);

    // The bracket's top runs through the captions of the first row.
    auto bracketTop = F.getY() + 20.0f;
    // Only the first captioned column is read, and its height serves all groups. Without any
    // caption the bracket stays 20 units below the face's top.
    for (const auto& knob : knobs)
        if (knob.label != nullptr)
        {
            bracketTop = (float) knob.label->getBottom() - 8.0f;
            break;
        }

    bool first = true;
    for (const auto& group : theme.groups)
    {
        // Skips a group whose range is reversed or reaches outside cells. The bracket branch uses
        // the same numbers on knobs, so cells must not hold more entries than knobs.
        if (group.first < 0 || group.first > group.last || group.last >= (int) cells.size())
            continue;
        const auto c0 = cells[(size_t) group.first].toFloat(), c1 = cells[(size_t) group.last].toFloat();
        const auto title = juce::String (group.title);

        if (theme.groupBoxes != 0)
        {
            // Inside a rack frame (drawn 8 units in from the face) the boxes
            // keep clear of it, so that no frame line runs through them.
            const auto inset = theme.sideHandles ? 6.0f : 0.0f;
            // On a face from 90 to 290 without choices, the box runs from 96 to 286. With side
            // handles it shrinks to 102 to 278, which leaves 4 units to the rack frame at 98 and
            // 282.
            const Rectangle<float> B (c0.getX() + 2.0f, F.getY() + 6.0f + inset, c1.getRight() - c0.getX() - 4.0f,
                                      juce::jmax (0.0f, bottom - 8.0f - F.getY() - 2.0f - 2.0f * inset - (inset > 0.0f ? 2.0f : 0.0f)));
            // Box fills would come from a group fill colour, which the
            // published themes do not carry: boxes are outlined only.
            g.setColour (ink.withAlpha ((juce::uint8) 0x8c));
            g.drawRoundedRectangle (B, 4.0f, 1.2f);

            const auto ly = B.getY() + 9.0f;
            const auto tc = group.colour != 0 ? argb (group.colour) : ink;
            const auto tw = textWidth (titleFont, title) + 14.0f;
            const auto mid = B.getCentreX();
            g.setColour (tc.withAlpha ((juce::uint8) 0xcc));
            // The rule on each side of the title is drawn only if the title leaves room for it. In
            // a box from 100 to 300 with tw = 80, the rules run from 108 to 160 and from 240 to
            // 292.
            if (mid - tw / 2.0f > B.getX() + 8.0f)
                g.drawLine (B.getX() + 8.0f, ly, mid - tw / 2.0f, ly, 1.0f);
            if (B.getRight() - 8.0f > mid + tw / 2.0f)
                g.drawLine (mid + tw / 2.0f, ly, B.getRight() - 8.0f, ly, 1.0f);
            g.setColour (tc);
            g.drawText (title, Rectangle<float> (mid - tw / 2.0f, ly - 7.0f, tw, 14.0f), juce::Justification::centred, false);

            g.setColour (tc.withAlpha ((juce::uint8) 0x4c));
            // Dividers stand at the left edge of each column after the first, so a group of
            // columns 2 to 4 gets them at 3 and 4.
            for (int j = group.first + 1; j <= group.last; ++j)
            {
                const auto lx = (float) cells[(size_t) j].getX();
                if (B.getBottom() - 8.0f > ly + 12.0f)
                    g.drawLine (lx, ly + 12.0f, lx, B.getBottom() - 8.0f, 1.0f);
            }
        }
        else
        {
            const auto top = bracketTop;
            const auto bx = c0.getX() + 3.0f, bw = c1.getRight() - c0.getX() - 6.0f, bb = bottom - 8.0f;
            g.setColour (ink.withAlpha ((juce::uint8) 0xe6));
            g.drawRoundedRectangle (bx, top, juce::jmax (0.0f, bw), juce::jmax (0.0f, bb - top), 10.0f, 1.6f);

            // Gaps in the bracket's top for the captions it passes through.
            g.setColour (faceColourAt (top));
            for (int j = group.first; j <= group.last; ++j)
                if (const auto& label = knobs[(size_t) j].label; label != nullptr)
                {
                    const auto lw = textWidth (captionFont, label->getText()) + 12.0f;
                    g.fillRect (Rectangle<float> ((float) label->getBounds().getCentreX() - lw / 2.0f, top - 3.0f, lw, 6.0f));
                }

            const auto bcx = bx + bw / 2.0f;
            const auto tw = textWidth (captionFont, title) + 12.0f;
            g.setColour (faceColourAt (bb));
            // Opens the bracket's bottom line in the same way; the title is then centred on that
            // line.
            g.fillRect (Rectangle<float> (bcx - tw / 2.0f, bb - 3.0f, tw, 6.0f));
            g.setColour (ink);
            g.drawText (title, Rectangle<float> (bcx - bw / 2.0f, bb - 7.0f, juce::jmax (0.0f, bw), 14.0f), juce::Justification::centred, false);

            // The frame around the whole face belongs to the bracket style and is needed once.
            // Skipped groups leave first set, so it comes with the first group that is actually
            // drawn.
            if (first)
            {
                g.setColour (ink.withAlpha ((juce::uint8) 0xe6));
                g.drawRoundedRectangle (F.getX() + 5.0f, F.getY() + 5.0f, juce::jmax (0.0f, F.getWidth() - 10.0f),
                                        juce::jmax (0.0f, F.getHeight() - 10.0f), 7.0f, 1.4f);
            }
        }
        first = false;
    }
}
