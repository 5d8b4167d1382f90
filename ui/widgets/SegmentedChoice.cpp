/*
 * Shows a parameter either as a row of labelled segments or as a two-state switch with three
 * possible looks: a key, a slide or a bat handle. The toggle flag given at construction decides
 * how a click is read and which painters can run; keyLook and label then pick among the switch
 * looks. Clicks write to the parameter through the attachment, and its callback alone updates
 * selected and repaints. The painters therefore show what the parameter holds, including changes
 * from the host.
 */
#include "ui/widgets/SegmentedChoice.h"

#include "text/UiFont.h"
#include "ui/look/Shades.h"

namespace
{
using shades::black;
using shades::white;

// Uses the colour already set on g, and draws nothing when the ends meet or cross, as they do on
// very narrow controls.
void hLine (juce::Graphics& g, float y, float x0, float x1)
{
    if (x1 > x0)
        g.fillRect (juce::Rectangle<float> (x0, y, x1 - x0, 1.0f));
}
} // namespace

SegmentedChoice::SegmentedChoice (juce::RangedAudioParameter& parameter, juce::StringArray optionTexts, bool isToggle)
    : options (std::move (optionTexts)), toggle (isToggle)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        // Rounding turns the float into a segment index; in toggle mode 1 and up counts as on.
        selected = juce::roundToInt (value);
        repaint();
    });
    attachment->sendInitialUpdate();

    if (toggle)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SegmentedChoice::~SegmentedChoice()
{
    // No callback may reach selected or repaint once destruction goes on.
    attachment.reset();
}

int SegmentedChoice::segmentAt (int x) const
{
    const auto count = options.size();
    if (count < 1 || getWidth() < 1)
        return 0;
    // Multiplying before dividing keeps the split even, and 64 bits keep the product from
    // overflowing. With 3 options over 200 units, x = 140 gives 420 / 200 = 2; x = 200 would give
    // 3 and is held at 2.
    return juce::jlimit (0, count - 1, (int) ((juce::int64) x * count / getWidth()));
}

void SegmentedChoice::mouseDown (const juce::MouseEvent& e)
{
    // A switch ignores where it was clicked and flips, while a row selects the segment under the
    // pointer. An empty row leaves the parameter alone.
    if (toggle)
        attachment->setValueAsCompleteGesture (selected > 0 ? 0.0f : 1.0f);
    else if (! options.isEmpty())
        attachment->setValueAsCompleteGesture ((float) segmentAt (e.x));
}

void SegmentedChoice::paint (juce::Graphics& g)
{
    if (! toggle)
        paintSegments (g);
    else if (keyLook)
        paintKey (g);
    else if (label.isNotEmpty())
        paintSlide (g);
    else
        paintBatHandle (g);
}

void SegmentedChoice::paintSegments (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    g.setColour (juce::Colour (0xff2b2b2e));
    g.fillRoundedRectangle (body, 7.0f);

    const auto n = options.size();
    if (n > 0)
    {
        const auto s = body.getWidth() / (float) n;
        const auto t = juce::jmin (body.getHeight(), 3.0f);
        // The widest option keeps a margin of a few units to the segment's
        // edges: a long word ("Condenser") is set smaller rather than
        // touching the dividers.
        auto font = uiFont (juce::jmin (s / 4.8f, 13.5f), true);
        float widest = 0.0f;
        for (const auto& option : options)
            widest = juce::jmax (widest, font.getStringWidthFloat (option));
        const auto room = s - 2.0f * segmentMargin;
        // All options share one font, scaled by the widest: a 66 unit word with room for 55 takes
        // a height of 12 down to 10. The floor of 1 keeps the height usable.
        if (widest > room && room > 0.0f)
            font = font.withHeight (juce::jmax (1.0f, font.getHeight() * room / widest));
        g.setFont (font);

        for (int j = 0; j < n; ++j)
        {
            const auto sx = 0.5f + (float) j * s;
            if (j == selected)
            {
                g.setColour (juce::Colour (0xff111111));
                g.fillRect (juce::Rectangle<float> (sx, 1.5f, s, juce::jmax (0.0f, h - 3.0f)));
                g.setColour (col::lamp);
                g.fillRect (juce::Rectangle<float> (sx + 1.0f, 0.5f + body.getHeight() - t, juce::jmax (0.0f, s - 2.0f), t));
            }
            if (j > 0)
            {
                g.setColour (juce::Colour (0xff444444));
                // Rounded to a whole unit, so that dividers stay sharp when the segment width is a
                // fraction.
                g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (sx), 0.5f, 1.0f, body.getHeight()));
            }
            g.setColour (j == selected ? juce::Colours::white : juce::Colour (0xffbdbdbd));
            g.drawText (options[j], juce::Rectangle<float> (sx, 0.5f, s, body.getHeight()), juce::Justification::centred, false);
        }
    }

    // The outline goes on last, over the edges of the segment fills.
    g.setColour (juce::Colour (0xff444444));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);
}

// Tests word by word, because paintKey can put each word on its own line; it must use the same
// font as paintKey. One word wider than width less 2 fails the caption, and an empty caption fits.
bool SegmentedChoice::keyCaptionFits (const juce::String& caption, int width)
{
    const auto font = uiFont (keyCaptionHeight, true);
    juce::StringArray words;
    words.addTokens (caption, " ", "");
    for (const auto& word : words)
        if (font.getStringWidthFloat (word) > (float) (width - 2))
            return false;
    return true;
}

void SegmentedChoice::paintKey (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const bool on = selected >= 1;

    g.setColour (labelColour);
    const auto font = uiFont (keyCaptionHeight, true);
    g.setFont (font);
    // On one line where it fits, else a word a line.
    const auto area = juce::Rectangle<int> (0, 0, getWidth(), 26);
    const bool oneLine = font.getStringWidthFloat (label) <= (float) area.getWidth();
    // The spaces become line breaks to force the split between words. The scale of 1 forbids
    // squeezing the letters to fit.
    g.drawFittedText (oneLine ? label : label.replaceCharacter (' ', '\n'), area, juce::Justification::centredBottom,
                      oneLine ? 1 : 2, 1.0f);

    const auto kw = juce::jmax (0.0f, juce::jmin (w - 8.0f, 34.0f));
    const auto kx = w / 2.0f - kw / 2.0f, ky = 29.0f;
    g.setColour (black (0x8c));
    g.fillRoundedRectangle (kx - 2.0f, ky - 2.0f, kw + 4.0f, 22.0f, 2.5f);

    // When on, the key is inset and its top sits 4 units lower than when off, so it looks pushed
    // into the dark surround.
    const auto key = on ? juce::Rectangle<float> (kx + 1.5f, ky + 2.5f, juce::jmax (0.0f, kw - 3.0f), 15.0f)
                        : juce::Rectangle<float> (kx, ky - 1.5f, kw, 18.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (on ? 0xff1a1a1c : 0xff3a3a3e), key.getY(),
                                                       juce::Colour (on ? 0xff070708 : 0xff121214), key.getBottom()));
    g.fillRoundedRectangle (key, 2.0f);

    g.setColour (juce::Colours::white.withAlpha (on ? 0.06f : 0.22f));
    hLine (g, (float) ((int) key.getY() + 1), key.getX() + 2.0f, key.getRight() - 2.0f);

    if (on)
    {
        g.setColour (col::lamp.withAlpha ((juce::uint8) 0xe6));
        g.fillRect (juce::Rectangle<float> (key.getX() + key.getWidth() / 4.0f, key.getY() + 6.5f, key.getWidth() / 2.0f, 2.0f));
    }
}

juce::Rectangle<float> SegmentedChoice::slideLampArea() const
{
    const auto labelWidth = uiFont (11.0f, true).getStringWidthFloat (label);
    // The lamp follows the label with a gap of 6, but stops 1 unit short of the right edge: a 30
    // unit label puts it at 58, or at 52 if the control is only 60 wide. The font and the 22 must
    // match the label drawn in paintSlide.
    const auto x = juce::jmin (22.0f + labelWidth + 6.0f, (float) getWidth() - 8.0f);
    return { x, (float) getHeight() / 2.0f - 3.5f, 7.0f, 7.0f };
}

void SegmentedChoice::paintSlide (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool on = selected >= 1;
    const auto sx = 2.5f;
    const auto sh = juce::jmax (0.0f, juce::jmin (h - 2.0f, 20.0f));
    const auto top = h / 2.0f - sh / 2.0f;

    // The slot, with the light cap standing in its upper half when on and
    // in its lower half when off: the empty half shows black.
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (sx - 2.0f, top - 2.0f, 17.0f, sh + 4.0f, 2.5f);
    // Half the slot plus 1: a control 24 high has a slot of 20 from y = 2, so the cap covers 2 to
    // 13 when on and 11 to 22 when off.
    const auto capHeight = sh / 2.0f + 1.0f;
    const juce::Rectangle<float> cap (sx, on ? top : top + sh - capHeight, 13.0f, capHeight);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff4f2ea), cap.getY(), juce::Colour (0xffc9c6bb), cap.getBottom()));
    g.fillRoundedRectangle (cap, 1.5f);
    g.setColour (black (0x59));
    hLine (g, (float) (int) (cap.getCentreY()), sx + 2.0f, sx + 11.0f);
    g.setColour (white (0xb2));
    hLine (g, (float) ((int) cap.getY() + 1), sx + 1.0f, sx + 12.0f);

    g.setColour (labelColour);
    g.setFont (uiFont (11.0f, true));
    g.drawText (label, juce::Rectangle<float> (22.0f, 0.0f, juce::jmax (0.0f, w - 22.0f), h),
                juce::Justification::centredLeft, false);

    // A pilot lamp after the label: lit red when on, dark when off.
    const auto lamp = slideLampArea();
    // The glow is painted before the lamp so that it shows only as a halo around it.
    if (on)
    {
        g.setColour (col::lamp.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (lamp.expanded (2.5f));
    }
    g.setColour (on ? col::lamp : juce::Colour (0xff3a1412));
    g.fillEllipse (lamp);
    g.setColour (black (0x80));
    g.drawEllipse (lamp, 1.0f);
}

void SegmentedChoice::paintBatHandle (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool on = selected >= 1;
    const auto cx = 18.0f, cy = h / 2.0f;

    g.setColour (black (0x59));
    g.fillEllipse (cx - 8.0f, cy - 7.5f, 18.0f, 18.0f);
    const juce::Rectangle<float> nut (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff2f3f5), nut.getTopLeft(),
                                             juce::Colour (0xff6f7378), nut.getBottomRight(), false));
    g.fillEllipse (nut);
    g.setColour (black (0x73));
    g.drawEllipse (nut, 1.0f);

    // The lever points up for on and down for off, 15 units from the pivot, which stays at x = 18
    // whatever the width.
    const juce::Point<float> tip (cx, on ? cy - 15.0f : cy + 15.0f);
    juce::Path lever;
    lever.startNewSubPath (cx, cy);
    lever.lineTo (tip);

    g.setColour (black (0x4c));
    // The same path is stroked twice, first shifted and dark as a shadow, then as the metal lever
    // over it.
    g.strokePath (lever, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (1.0f, 1.5f));
    g.setGradientFill (juce::ColourGradient::horizontal (juce::Colours::white, cx - 3.0f, juce::Colour (0xff8d9196), cx + 3.0f));
    g.strokePath (lever, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xffe9eaec));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (tip));

    // The word is drawn in both states; its colour tells them apart.
    g.setColour (on ? col::lamp : black (0x73));
    g.setFont (uiFont (13.0f, true));
    g.drawText ("ON", juce::Rectangle<float> (34.0f, 0.0f, juce::jmax (0.0f, w - 34.0f), h), juce::Justification::centredLeft, false);
}
