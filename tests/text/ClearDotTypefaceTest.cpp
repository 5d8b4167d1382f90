#include "text/ClearDotTypeface.h"
#include "text/UiFont.h"

#include "support/DotProbe.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace clear_dot_test
{
namespace
{
// The default sans face as the framework draws it by itself.
juce::Font plainFace (float height, bool bold)
{
    return juce::Font (juce::String(), bold ? "Bold" : "Regular", height);
}

struct Drawn
{
    juce::Image image;
    juce::GlyphArrangement glyphs;
};

// The text white on black, at a baseline that may fall between pixels, in a
// drawing scaled as the window's is at scale 2.
Drawn draw (const juce::Font& font, const juce::String& text, juce::Point<float> baseline, float scale)
{
    Drawn d { juce::Image (juce::Image::RGB, (int) (scale * 120.0f), (int) (scale * 60.0f), true, juce::SoftwareImageType()), {} };
    d.glyphs.addLineOfText (font, text, baseline.x, baseline.y);
    juce::Graphics g (d.image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::white);
    d.glyphs.draw (g);
    return d;
}

// The window's text sizes from the knob numbers to the headings, at scale 1
// and 2, on baselines at and between pixel rows, in both faces (the Japanese
// window writes some captions in Latin letters).
TEST (ClearDotTypeface, EveryDotOfTheWindowsFontStandsAWholeRowAboveItsStem)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        for (const bool bold : { false, true })
            for (float height = 8.0f; height <= 24.0f; height += 0.5f)
                for (const float scale : { 1.0f, 2.0f })
                    for (const juce::Point<float> baseline : { juce::Point<float> (10.0f, 40.0f), { 10.4f, 40.35f }, { 10.7f, 40.6f } })
                    {
                        const auto d = draw (uiFont (height, bold), "ij", baseline, scale);
                        const auto probes = grivo::test::probeDots (d.image, d.glyphs, {}, scale, juce::Colours::white);
                        ASSERT_EQ (probes.size(), 2u);
                        for (const auto& p : probes)
                            EXPECT_TRUE (p.clear()) << (mode == grivo::lang::japanese ? "Japanese face, " : "") << (bold ? "bold " : "regular ")
                                                    << height << " px at scale " << scale << ", baseline "
                                                    << baseline.toString() << ", " << p.where();
                    }
    }
}

// The lift in pixel rows: up to the edge that leaves the whole row above
// the stem's top row clear, by a pixel at most. Lifts of exactly one pixel
// are made; a hair more is too far (the dot would leave its place by more
// than the gap it gains), and a dot already a whole row clear, or touching
// its stem, stays.
TEST (ClearDotTypeface, DotsAreLiftedByAPixelAtMost)
{
    const struct { float dotBottom, stemTop, lift; } cases[] = {
        { 39.0f, 39.5f, 1.0f },    // exactly one pixel: from row edge 39 up to 38
        { 40.0f, 40.99f, 1.0f },   // the stem starts late in its row: still one
        { 39.25f, 40.0f, 0.25f },  // clear from 39 on, the dot reaches into it
        { 39.5f, 40.5f, 0.5f },
        { 39.01f, 39.5f, 0.0f },   // more than a pixel needed
        { 40.0f, 41.0f, 0.0f },    // row 40 already clear
        { 38.5f, 40.2f, 0.0f },    // more than a row clear
        { 40.0f, 40.0f, 0.0f },    // the dot touches the stem
        { 40.5f, 40.25f, 0.0f },   // the dot runs into it
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (grivo::ClearDotTypeface::dotLift (c.dotBottom, c.stemTop), c.lift) << c.dotBottom << " over " << c.stemTop;
}

// What the window drew before: the 14-pixel bold i of the strip and the
// cabinet page with its dot and stem in one row.
TEST (ClearDotTypeface, ThePlainFaceRunsTheDotIntoTheStem)
{
    const auto d = draw (plainFace (14.0f, true), "i", { 10.0f, 40.0f }, 1.0f);
    const auto probes = grivo::test::probeDots (d.image, d.glyphs, {}, 1.0f, juce::Colours::white);
    ASSERT_EQ (probes.size(), 1u);
    EXPECT_FALSE (probes[0].clear()) << probes[0].where();
}

// Only the dots move: every other glyph, widths and line metrics are the
// face's, so no text of the window moves or changes its fit.
TEST (ClearDotTypeface, TextLaysOutAndDrawsAsTheFaceButForTheDots)
{
    ScopedLanguage english (grivo::lang::english);
    const juce::String others = "Mcl=:;!?%\"ABC 0123";
    for (const bool bold : { false, true })
        for (const float height : { 9.0f, 13.0f, 14.0f, 20.0f })
        {
            SCOPED_TRACE (juce::String (height) + (bold ? " bold" : " regular"));
            const auto ours = uiFont (height, bold), plain = plainFace (height, bold);
            EXPECT_EQ (ours.getTypefacePtr()->getName(), plain.getTypefacePtr()->getName());
            EXPECT_FLOAT_EQ (ours.getAscent(), plain.getAscent());
            EXPECT_FLOAT_EQ (ours.getDescent(), plain.getDescent());
            EXPECT_FLOAT_EQ (ours.getStringWidthFloat ("Mic placement works with"), plain.getStringWidthFloat ("Mic placement works with"));

            const auto a = draw (ours, others, { 4.3f, 40.4f }, 1.0f), b = draw (plain, others, { 4.3f, 40.4f }, 1.0f);
            int differing = 0;
            for (int y = 0; y < a.image.getHeight(); ++y)
                for (int x = 0; x < a.image.getWidth(); ++x)
                    differing += a.image.getPixelAt (x, y) != b.image.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
}
} // namespace
} // namespace clear_dot_test
