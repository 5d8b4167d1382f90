#include "ui/look/AmpLookAndFeel.h"

#include "ui/look/KnobPainters.h"

#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

#include <cmath>

namespace
{
using juce::Colour;
using juce::Path;
using juce::Rectangle;
} // namespace

//==============================================================================
AmpLookAndFeel::AmpLookAndFeel() = default;

void AmpLookAndFeel::useWindowColours()
{
    windowColours = true;
    const auto none = juce::Colours::transparentBlack;
    const std::pair<int, Colour> palette[] {
        { juce::ComboBox::backgroundColourId, Colour (0xff29282c) },
        { juce::ComboBox::textColourId, col::ink },
        { juce::ComboBox::outlineColourId, Colour (0xff47454b) },
        { juce::ComboBox::arrowColourId, col::mute },
        { juce::PopupMenu::backgroundColourId, Colour (0xff222125) },
        { juce::PopupMenu::textColourId, col::ink },
        { juce::PopupMenu::highlightedBackgroundColourId, col::lamp.withAlpha ((juce::uint8) 0xcc) },
        { juce::Label::textColourId, col::ink },
        { juce::Slider::textBoxTextColourId, col::mute },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::TextButton::buttonColourId, Colour (0xff29282c) },
        { juce::TextButton::buttonOnColourId, Colour (0xffe8e6e1) },
        { juce::TextButton::textColourOffId, col::ink },
        { juce::TextButton::textColourOnId, Colour (0xff111111) },
    };
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

AmpLookAndFeel& AmpLookAndFeel::alertLookFor (const juce::String& texts)
{
    if (alertTextInJapaneseFace || grivo::uiTypefaceName().isNotEmpty() || ! grivo::hasCjk (texts))
        return *this;
    if (japaneseTextAlerts == nullptr)
    {
        japaneseTextAlerts = std::make_unique<AmpLookAndFeel>();
        if (windowColours)
            japaneseTextAlerts->useWindowColours();
        japaneseTextAlerts->alertTextInJapaneseFace = true;
    }
    return *japaneseTextAlerts;
}

void showWindowMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult)
{
    menu.setLookAndFeel (&target.getLookAndFeel());
    auto options = juce::PopupMenu::Options().withTargetComponent (&target);

    // The menu window is drawn at the target's scale and opens below the
    // target or above it, on the side with more room: its columns are as
    // high as that side, so that it does not cover the target. Too wide that
    // way for the screen: as high as the screen (less the framework's
    // margin), the target covered; else one column that scrolls.
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&target);
    const auto targetArea = target.getScreenBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (targetArea.getCentre()))
    {
        const auto screen = display->safeAreaInsets.subtractedFrom (display->totalArea);
        const auto inMenuUnits = [scale] (int pixels) { return (int) ((float) pixels / scale); };
        const auto side = juce::jmax (screen.getBottom() - targetArea.getBottom(), targetArea.getY() - screen.getY());
        const auto width = inMenuUnits (screen.getWidth()) - 24;
        auto& look = target.getLookAndFeel();
        if (! AmpLookAndFeel::arrangeMenuColumns (menu, look, inMenuUnits (side) - 6, width)
            && ! AmpLookAndFeel::arrangeMenuColumns (menu, look, inMenuUnits (screen.getHeight()) - 24, width))
            options = options.withMaximumNumColumns (1);
    }

    if (onResult)
        menu.showMenuAsync (options, std::move (onResult));
    else
        menu.showMenuAsync (options);
}

// The framework's own controls (text buttons, labels, lists, menus, alerts)
// draw in the default sans face, which the framework resolves through the
// process-wide look-and-feel rather than this one; in Japanese mode they take
// the window's font at their size and weight, or their captions come out as
// boxes. So does a text holding Japanese in English mode.
static juce::Font inUiFace (const juce::Font& font, const juce::String& text = {})
{
    const bool japanese = grivo::uiTypefaceName().isNotEmpty();
    if (! japanese && ! grivo::hasCjk (text))
        return font;
    // A control given the window's font in Japanese already has its face
    // (set larger than its nominal height, which must not be enlarged again).
    if (font.getTypefaceName() == grivo::japaneseFont (font.getHeight(), font.isBold()).getTypefaceName())
        return font;
    return (japanese ? uiFont (font.getHeight(), font.isBold()) : grivo::japaneseFont (font.getHeight(), font.isBold()))
        .withHorizontalScale (font.getHorizontalScale());
}

juce::Font AmpLookAndFeel::getTextButtonFont (juce::TextButton& b, int h) { return inUiFace (LookAndFeel_V4::getTextButtonFont (b, h), b.getButtonText()); }
juce::Font AmpLookAndFeel::getLabelFont (juce::Label& l) { return inUiFace (LookAndFeel_V4::getLabelFont (l), l.getText()); }
juce::Font AmpLookAndFeel::getComboBoxFont (juce::ComboBox& c) { return inUiFace (LookAndFeel_V4::getComboBoxFont (c), c.getText()); }
juce::Font AmpLookAndFeel::getPopupMenuFont() { return inUiFace (juce::Font (menuFontHeight), menuItemText); }
// An alert's texts in the window's face, or all in the Japanese face when
// the alert was given a look for Japanese texts.
static juce::Font alertFont (const juce::Font& font, bool japaneseFace)
{
    return japaneseFace ? grivo::japaneseFont (font.getHeight(), font.isBold()).withHorizontalScale (font.getHorizontalScale())
                        : inUiFace (font);
}

juce::Font AmpLookAndFeel::getAlertWindowTitleFont() { return alertFont (LookAndFeel_V4::getAlertWindowTitleFont(), alertTextInJapaneseFace); }
juce::Font AmpLookAndFeel::getAlertWindowMessageFont() { return alertFont (LookAndFeel_V4::getAlertWindowMessageFont(), alertTextInJapaneseFace); }
juce::Font AmpLookAndFeel::getAlertWindowFont() { return alertFont (LookAndFeel_V4::getAlertWindowFont(), alertTextInJapaneseFace); }

// The framework asks for the menu font without the item's text: the text is
// kept for the length of the call.
//
// Every menu of the window has one row and one type size: the framework
// sizes a list's rows and text by the list's own height, so the amplifier and
// cabinet lists read larger than the settings and pedal menus. A row's text
// stands on one baseline whatever its face, so that "日本語" in an English
// menu lines up with the items around it.
static juce::Font menuFont (const juce::String& text, bool bold)
{
    return inUiFace (juce::Font (AmpLookAndFeel::menuFontHeight, bold ? juce::Font::bold : juce::Font::plain), text);
}

void AmpLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                        const Colour* textColour)
{
    const juce::ScopedValueSetter<juce::String> item (menuItemText, text);
    if (isSeparator)
    {
        LookAndFeel_V4::drawPopupMenuItem (g, area, true, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }

    auto r = area.reduced (1);
    const auto ink = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (ink.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    const auto iconArea = r.removeFromLeft (juce::roundToInt (menuFontHeight * 1.2f)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, iconArea.getHeight() / 4), true));
    }
    r.removeFromLeft (juce::roundToInt (menuFontHeight * 0.4f));

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * menuFontHeight * 0.8f;
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();
        Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    r.removeFromRight (3);

    // One baseline for the row, placed by the Latin face's metrics.
    const juce::Font latin (menuFontHeight);
    const auto baseline = (float) r.getCentreY() + (latin.getAscent() - latin.getDescent()) / 2.0f;
    const auto font = menuFont (text, false);
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, (float) r.getX(), baseline, (float) r.getWidth(), true);
    glyphs.draw (g);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (menuFont (shortcutKeyText, false).withHeight (menuFontHeight * 0.75f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void AmpLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 10;
        return;
    }
    idealHeight = menuRowHeight;
    idealWidth = juce::roundToInt (menuFont (text, true).getStringWidthFloat (text)) + idealHeight * 2;
}
AmpLookAndFeel::~AmpLookAndFeel() = default;

void AmpLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const Rectangle<int>& area, const juce::String& sectionName)
{
    // The framework's header, in the window's bold face.
    g.setFont (menuFont (sectionName, true));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

bool AmpLookAndFeel::arrangeMenuColumns (juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int columnHeight, int maxWidth)
{
    // The rows as the menu window measures them: a header one and a half
    // times its ideal height (and a quarter wider), inside the border.
    struct Row { juce::PopupMenu::Item* item; int width, height; };
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        item.shouldBreakAfter = false;
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, item.isSectionHeader ? -1 : 0, w, h);
        if (item.isSectionHeader)
        {
            h += h / 2;
            w += w / 4;
        }
        rows.push_back ({ &item, w, juce::jlimit (1, 600, h) });
    }
    const int border = lookAndFeel.getPopupMenuBorderSize();
    const int room = columnHeight - 2 * border;
    int total = 0;
    for (const auto& row : rows)
        total += row.height;
    if (total <= room)
        return true;

    // Sections (a header and the items up to the next one) filled into
    // columns in order; a column breaks only before a header.
    int used = 0, columnWidth = 0, width = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].item->isSectionHeader && used > 0)
        {
            int section = rows[i].height;
            for (size_t j = i + 1; j < rows.size() && ! rows[j].item->isSectionHeader; ++j)
                section += rows[j].height;
            if (used + section > room)
            {
                rows[i - 1].item->shouldBreakAfter = true;
                width += columnWidth + 2 * border;
                used = columnWidth = 0;
            }
        }
        used += rows[i].height;
        columnWidth = juce::jmax (columnWidth, rows[i].width);
    }
    width += columnWidth + 2 * border;
    if (width <= maxWidth)
        return true;
    for (const auto& row : rows)
        row.item->shouldBreakAfter = false;
    return false;
}

// Tooltips: the framework's layout (13-point bold, centred, lines balanced
// within 400 pixels) in the window's font and at the window's scale. Japanese
// has no spaces, the only places the framework breaks a line: a tip that
// holds it is broken between its words and phrases, as every other text of
// the window, and set in the face with its glyphs whatever the window's
// language.
static constexpr float tooltipWidth = AmpLookAndFeel::tooltipMeasure;

static juce::Font tooltipFont (const juce::String& text, float scale)
{
    const auto height = 13.0f * scale;
    return grivo::hasCjk (text) ? grivo::japaneseFont (height, true) : uiFont (height, true);
}

juce::String AmpLookAndFeel::tooltipText (const juce::String& text, float scale)
{
    return grivo::hasCjk (text) ? grivo::breakLines (text, tooltipFont (text, scale), tooltipWidth * scale, 0) : text;
}

juce::TextLayout AmpLookAndFeel::tooltipLayout (const juce::String& text, juce::Colour colour, float scale)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (tooltipText (text, scale), tooltipFont (text, scale), colour);
    juce::TextLayout layout;
    if (grivo::hasCjk (text))
        layout.createLayout (s, tooltipWidth * scale);
    else
        layout.createLayoutWithBalancedLineLengths (s, tooltipWidth * scale);
    return layout;
}

Rectangle<int> AmpLookAndFeel::placeTooltip (juce::Point<int> size, Rectangle<int> control, juce::Point<int> mouse,
                                             Rectangle<int> area, float scale)
{
    const Rectangle<int> tip (size.x, size.y);
    if (control.isEmpty())
        return tip.withPosition (mouse.x > area.getCentreX() ? mouse.x - (size.x + juce::roundToInt (12 * scale)) : mouse.x + juce::roundToInt (24 * scale),
                                 mouse.y > area.getCentreY() ? mouse.y - (size.y + juce::roundToInt (6 * scale)) : mouse.y + juce::roundToInt (6 * scale))
            .constrainedWithin (area);

    const int gap = juce::jmax (2, juce::roundToInt (6.0f * scale));
    const int x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x), control.getX());
    const int y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y), control.getY());
    const Rectangle<int> candidates[] {
        tip.withPosition (x, control.getBottom() + gap),
        tip.withPosition (x, control.getY() - gap - size.y),
        tip.withPosition (control.getRight() + gap, y),
        tip.withPosition (control.getX() - gap - size.x, y),
    };
    for (const auto& c : candidates)
        if (area.contains (c))
            return c;
    // No side has room for the whole tip: the side with the most, kept off
    // the control where the area allows.
    return candidates[area.getBottom() - control.getBottom() >= control.getY() - area.getY() ? 0 : 1].constrainedWithin (area);
}

Rectangle<int> AmpLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                 Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText, juce::Colours::black, windowScale);
    const juce::Point<int> size ((int) (layout.getWidth() + 14.0f * windowScale), (int) (layout.getHeight() + 6.0f * windowScale));

    // The control under the mouse, in the coordinates of the component that
    // holds the tip window (whose area this is).
    Rectangle<int> control;
    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        for (auto* holder = under->getParentComponent(); holder != nullptr && control.isEmpty(); holder = holder->getParentComponent())
            for (auto* child : holder->getChildren())
                if (dynamic_cast<juce::TooltipWindow*> (child) != nullptr && holder->getLocalBounds() == parentArea)
                {
                    control = holder->getLocalArea (under, under->getLocalBounds());
                    break;
                }
    return placeTooltip (size, control, screenPos, parentArea, windowScale);
}

void AmpLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f * windowScale);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f * windowScale, 1.0f);
    tooltipLayout (text, findColour (juce::TooltipWindow::textColourId), windowScale).draw (g, bounds);
}

void AmpLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const Rectangle<float> b (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    const bool on = button.getToggleState();

    g.setColour (Colour (on ? 0xffe8e6e1 : highlighted ? 0xff34333a : 0xff29282c));
    g.fillRoundedRectangle (b, 7.0f);
    g.setColour (Colour (0xff47454b));
    g.drawRoundedRectangle (b, 7.0f, 1.0f);

    g.setColour (on ? Colour (0xff111111) : col::ink);
    g.setFont (uiFont (14.0f, true));
    g.drawText (button.getButtonText(), b, juce::Justification::centred, false);
}

void AmpLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const Rectangle<float> body (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (body, 7.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (body, 7.0f, 1.0f);

    Path arrow;
    const auto w = (float) width, mid = (float) height / 2.0f;
    arrow.addTriangle (w - 23.0f, mid - 2.5f, w - 13.0f, mid - 2.5f, w - 18.0f, mid + 3.5f);
    g.setColour (col::mute);
    g.fillPath (arrow);
}

void AmpLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (col::mute);
    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
}

void AmpLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto look = slider.getProperties()["style"].toString();
    if (look == "hidden")
        return;
    if (look != "fader")
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto cx = (float) x + (float) width / 2.0f;
    g.setColour (Colour (0xff0d0d0e));
    g.fillRoundedRectangle (cx - 2.0f, (float) y - 6.0f, 4.0f, (float) height + 12.0f, 2.0f);

    const auto t = sliderPos - 10.0f;
    const auto cw = juce::jmin ((float) width * 0.8f, 18.0f);
    const auto cl = cx - cw / 2.0f;

    g.setColour (Colour (0x59000000));
    g.fillRoundedRectangle (cl + 1.0f, t + 2.0f, juce::jmax (0.0f, cw), 20.0f, 2.5f);
    g.setGradientFill (juce::ColourGradient::vertical (Colour (0xff3a3a3e), t, Colour (0xff0b0b0c), t + 20.0f));
    g.fillRoundedRectangle (cl, t, juce::jmax (0.0f, cw), 20.0f, 2.5f);

    g.setColour (Colour (0x1affffff));
    for (auto gy = t + 3.0f; gy < t + 18.0f; gy += 3.0f)
        if (cl + cw - 2.0f > cl + 2.0f)
            g.fillRect (Rectangle<float> (cl + 2.0f, (float) (int) gy, cw - 4.0f, 1.0f));

    g.setColour (Colour (0xfff2f2ee));
    g.fillRect (Rectangle<float> (cl + 1.5f, sliderPos - 1.0f, juce::jmax (0.0f, cw - 3.0f), 2.0f));
}

void AmpLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float pos, float start, float end, juce::Slider& slider)
{
    const Rectangle<float> usable ((float) x + 4.0f, (float) y + 4.0f,
                                   (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 8));
    const auto s = juce::jmin (usable.getWidth(), usable.getHeight());
    const auto square = Rectangle<float> (s, s).withCentre (usable.getCentre());
    const knobs::Knob k { square.getCentre(), s, s / 2.0f, start + pos * (end - start), start, end, pos };

    knobs::paint (g, k, square, slider.getProperties());
}

//==============================================================================
// The window's look for what opens on the desktop beside it: alerts (the
// framework's own, made here in this look and at the window's scale) with
// their text field, and the framework's own file chooser. Each is a window of
// its own, so it takes the window's look, face and scale only through here.
namespace
{
using juce::Colour;
using juce::Rectangle;

// The menus' background and the lists' outline: an alert is a pop-up of the
// window like its menus.
const Colour dialogBackground { 0xff222125 };
const Colour dialogOutline { 0xff47454b };
const Colour fieldBackground { 0xff29282c };

// Japanese messages are broken to alertMeasure (design units, as the window
// is laid out): short enough for an alert to stand well inside the window.

// The framework's alert, drawn at the window's scale: it sizes itself by its
// text in pixels, and a desktop window takes no scale from the window it is
// shown over.
class WindowAlert : public juce::AlertWindow
{
public:
    WindowAlert (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                 juce::Component* associated, float windowScale)
        : juce::AlertWindow (title, message, icon, associated), scale (windowScale)
    {
    }

    float getDesktopScaleFactor() const override { return juce::AlertWindow::getDesktopScaleFactor() * scale; }

private:
    float scale;
};

void keepQuestionSafe (juce::AlertWindow& question, const juce::KeyPress& safeLetter)
{
    // The alert gives the keyboard to the first button in focus order, and a
    // focused button answers Return itself: the safe answer (result 0, the
    // last) comes first, so that Return and Escape answer it wherever the
    // keys land, and the other takes its own click, letter or Tab.
    for (auto* child : question.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            const bool safe = button->getCommandID() == 0;
            button->setExplicitFocusOrder (safe ? 1 : 2);
            if (safe && safeLetter.isValid())
                button->addShortcut (safeLetter);
        }
}

// An answer's letter key: the first letter of its word, when a key of the
// keyboard types it. A Japanese word's first character has no key, and the
// framework, asked whether such a key is held, reads the display's state of
// no key at all, which after a focus change can say "held": the answer's
// button then kept every key pressed on the alert to itself, Return and
// Escape too.
juce::KeyPress letterKey (const juce::String& answer)
{
    const auto first = juce::CharacterFunctions::toLowerCase (answer[0]);
    if (! ((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')))
        return {};
    return juce::KeyPress ((int) first, 0, 0);
}

juce::Font faceFor (const juce::String& text, float height, bool bold)
{
    return grivo::hasCjk (text) ? grivo::japaneseFont (height, bold) : uiFont (height, bold);
}
} // namespace

void AmpLookAndFeel::setWindowScale (float scale)
{
    windowScale = juce::jlimit (0.1f, 10.0f, scale);
    if (japaneseTextAlerts != nullptr)
        japaneseTextAlerts->setWindowScale (windowScale);
}

//==============================================================================
juce::AlertWindow* AmpLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    // The framework's own alert (its buttons, keys and results), with this
    // look set before the buttons are added: each addition lays the buttons
    // and the message out again in the alert's look-and-feel.
    auto* alert = createWindowAlert (title, message, iconType, associatedComponent);
    alert->setLookAndFeel (&alertLookFor (title + message + button1 + button2 + button3));
    if (numButtons == 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        return alert;
    }
    const auto key1 = letterKey (button1);
    auto key2 = letterKey (button2);
    if (key1 == key2)
        key2 = {};
    if (numButtons == 2 && iconType == juce::MessageBoxIconType::QuestionIcon)
    {
        // A question asks before the player's work is lost (a file replaced,
        // the state reset): a Return pressed by habit must not lose it.
        alert->addButton (button1, 1, key1);
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        keepQuestionSafe (*alert, key2);
    }
    else if (numButtons == 2)
    {
        alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), key1);
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), key2);
    }
    else if (numButtons == 3)
    {
        alert->addButton (button1, 1, key1);
        alert->addButton (button2, 2, key2);
        alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    return alert;
}

juce::AlertWindow* AmpLookAndFeel::createWindowAlert (const juce::String& title, const juce::String& message,
                                                      juce::MessageBoxIconType icon, juce::Component* associated)
{
    auto& look = alertLookFor (title + message);
    look.setWindowScale (windowScale);
    auto* alert = new WindowAlert (title, look.alertMessage (message), icon, associated, windowScale);
    for (const auto& [id, colour] : { std::pair<int, Colour> { juce::AlertWindow::backgroundColourId, dialogBackground },
                                      { juce::AlertWindow::outlineColourId, dialogOutline },
                                      { juce::AlertWindow::textColourId, col::ink } })
        alert->setColour (id, colour);
    // Set before the buttons and fields are added: each addition lays the
    // alert out again in its look-and-feel.
    alert->setLookAndFeel (&look);
    return alert;
}

juce::String AmpLookAndFeel::alertMessage (const juce::String& message)
{
    if (! grivo::hasCjk (message))
        return message;
    return grivo::breakLines (message, getAlertWindowMessageFont(), alertMeasure, 0);
}

void AmpLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    // Square: the alert is an opaque window, and rounded corners would show
    // the window's black behind them.
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);

    // The framework keeps 80 units left of the text for an icon: a small one
    // stands inside that column, whole, level with the title.
    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        iconSpace = 80;
        const Rectangle<float> icon (28.0f, 24.0f, 32.0f, 32.0f);
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        juce::Path shape;
        if (warning)
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
        else
            shape.addEllipse (icon);
        g.setColour (warning ? col::lamp : col::mute);
        g.fillPath (shape.createPathWithRoundedCorners (3.0f));
        g.setColour (dialogBackground);
        g.setFont (uiFont (20.0f, true));
        const auto mark = warning ? "!" : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        g.drawText (mark, icon.withTrimmedTop (warning ? 8.0f : 0.0f), juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, Rectangle<int> (iconSpace, 30, alert.getWidth() - iconSpace,
                                        alert.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
    juce::ignoreUnused (textArea);
}

void AmpLookAndFeel::dressAlertField (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    field.setColour (juce::TextEditor::textColourId, col::ink);
    field.setColour (juce::TextEditor::outlineColourId, dialogOutline);
    field.setColour (juce::TextEditor::focusedOutlineColourId, col::mute);
    field.setColour (juce::TextEditor::highlightColourId, col::lamp.withAlpha (0.55f));
    field.setColour (juce::TextEditor::highlightedTextColourId, col::ink);
    field.setColour (juce::CaretComponent::caretColourId, col::ink);
    field.setIndents (8, juce::jmax (0, (field.getHeight() - juce::roundToInt (field.getFont().getHeight())) / 2));
    field.setSelectAllWhenFocused (true);
}

static bool inAlert (const juce::TextEditor& field)
{
    return dynamic_cast<const juce::AlertWindow*> (field.getParentComponent()) != nullptr;
}

void AmpLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    if (! inAlert (field))
    {
        LookAndFeel_V4::fillTextEditorBackground (g, width, height, field);
        return;
    }
    g.setColour (field.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (Rectangle<int> (width, height).toFloat().reduced (0.5f), 5.0f);
}

void AmpLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    if (! inAlert (field))
    {
        LookAndFeel_V4::drawTextEditorOutline (g, width, height, field);
        return;
    }
    const bool focused = field.hasKeyboardFocus (true) && ! field.isReadOnly();
    g.setColour (field.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (Rectangle<int> (width, height).toFloat().reduced (0.5f), 5.0f, focused ? 1.5f : 1.0f);
}

//==============================================================================
juce::AttributedString AmpLookAndFeel::createFileChooserHeaderText (const juce::String& title, const juce::String& instructions)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (title + "\n\n", faceFor (title, 17.0f, true), col::ink);
    s.append (instructions, faceFor (instructions, 14.0f, false), col::mute);
    return s;
}

void AmpLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                                         bool isDirectory, bool isItemSelected, int itemIndex,
                                         juce::DirectoryContentsDisplayComponent& list)
{
    // The framework's row (its selection and mark), with its name set in a
    // face that has the name's glyphs (a file named in Japanese in an
    // English window too), and its size and date in the window's secondary
    // ink and language: the framework drew those dark grey, nearly lost on
    // the list and gone on the selection, with English month names.
    LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, {}, icon, {}, {}, isDirectory, isItemSelected, itemIndex,
                                        list);
    const auto* listComponent = dynamic_cast<juce::Component*> (&list);
    const auto colourId = isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                         : juce::DirectoryContentsDisplayComponent::textColourId;
    g.setColour (listComponent != nullptr ? listComponent->findColour (colourId) : findColour (colourId));
    g.setFont (faceFor (filename, (float) height * 0.7f, false));
    const int x = 32;
    const bool columns = width > 450 && ! isDirectory;
    const int right = columns ? juce::roundToInt ((float) width * 0.7f) : width;
    g.drawFittedText (filename, x, 0, right - x, height, juce::Justification::centredLeft, 1);
    if (! columns)
        return;

    // On the selection the ink itself: the secondary ink would fall below
    // 4.5:1 on the lamp's red.
    g.setColour (isItemSelected ? col::ink : col::mute);
    const auto date = fileDateText (fileTimeDescription);
    g.setFont (faceFor (date, (float) height * 0.5f, false));
    const int sizeX = right, dateX = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (date, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}

juce::String AmpLookAndFeel::fileDateText (const juce::String& listed)
{
    // The list writes "17 Dec '26 18:59" (day, English month, year, time).
    if (! grivo::lang::isJapanese())
        return listed;
    juce::StringArray parts;
    parts.addTokens (listed, " ", "");
    parts.removeEmptyStrings();
    if (parts.size() != 4 || ! parts[2].startsWithChar ('\'') || ! parts[0].containsOnly ("0123456789"))
        return listed;
    int month = 0;
    for (int m = 0; m < 12 && month == 0; ++m)
        if (parts[1] == juce::Time::getMonthName (m, true))
            month = m + 1;
    const auto year = parts[2].substring (1);
    if (month == 0 || year.length() != 2 || ! year.containsOnly ("0123456789"))
        return listed;
    // Two digits of the year, as the list gives them: from 1970 on.
    const int fullYear = year.getIntValue() + (year.getIntValue() >= 70 ? 1900 : 2000);
    return juce::String (fullYear) + "/" + juce::String (month).paddedLeft ('0', 2) + "/"
         + juce::String (parts[0].getIntValue()).paddedLeft ('0', 2) + " " + parts[3];
}

void AmpLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                 juce::DirectoryContentsDisplayComponent* list,
                                                 juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                                 juce::TextEditor* fileBox, juce::Button* upButton)
{
    LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, pathBox, fileBox, upButton);
    for (auto* child : browser.getChildren())
        if (auto* caption = dynamic_cast<juce::Label*> (child); caption != nullptr && caption->getAttachedComponent() == fileBox)
        {
            const auto wanted = juce::roundToInt (getLabelFont (*caption).getStringWidthFloat (caption->getText()))
                              + caption->getBorderSize().getLeftAndRight() + 4;
            const auto box = fileBox->getBounds();
            const auto left = juce::jmax (box.getX(), juce::jmin (box.getRight() - 40, wanted + 8));
            fileBox->setBounds (box.withLeft (left));
        }
}

const juce::Drawable* AmpLookAndFeel::getDefaultFolderImage()
{
    if (folderMark == nullptr)
    {
        juce::Path folder;
        folder.startNewSubPath (0.0f, 4.0f);
        folder.lineTo (8.0f, 4.0f);
        folder.lineTo (10.0f, 6.0f);
        folder.lineTo (20.0f, 6.0f);
        folder.lineTo (20.0f, 18.0f);
        folder.lineTo (0.0f, 18.0f);
        folder.closeSubPath();
        auto mark = std::make_unique<juce::DrawablePath>();
        mark->setPath (folder);
        mark->setFill (col::mute);
        folderMark = std::move (mark);
    }
    return folderMark.get();
}

const juce::Drawable* AmpLookAndFeel::getDefaultDocumentFileImage()
{
    if (fileMark == nullptr)
    {
        juce::Path page;
        page.startNewSubPath (3.0f, 1.0f);
        page.lineTo (12.0f, 1.0f);
        page.lineTo (17.0f, 6.0f);
        page.lineTo (17.0f, 21.0f);
        page.lineTo (3.0f, 21.0f);
        page.closeSubPath();
        auto mark = std::make_unique<juce::DrawablePath>();
        mark->setPath (page);
        mark->setFill (juce::Colours::transparentBlack);
        mark->setStrokeFill (col::mute);
        mark->setStrokeType (juce::PathStrokeType (1.5f));
        fileMark = std::move (mark);
    }
    return fileMark.get();
}

void AmpLookAndFeel::dressFileChooser (juce::FileChooserDialogBox& chooser)
{
    chooser.setLookAndFeel (this);
    chooser.setBackgroundColour (col::panel);

    // The framework's words for its buttons, in Japanese where the window has
    // them; its own words otherwise, in a face that draws them.
    std::function<void (juce::Component&)> dress = [&dress] (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            for (const char* word : { "Cancel", "Save", "OK" })
                if (button->getButtonText() == word)
                    button->setButtonText (grivo::tr (word));
        }
        else if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
        {
            field->applyFontToAllText (faceFor (field->getText(), field->getFont().getHeight(), false));
        }
        for (auto* child : c.getChildren())
            dress (*child);
    };
    dress (chooser);

    // Laid out again: the title and buttons are measured in the new look.
    if (auto* content = chooser.getContentComponent())
        content->resized();
}

//==============================================================================
namespace
{
// A title bar button: a plain glyph in the window's ink, the close button
// lit in the lamp's red under the mouse.
class TitleBarButton : public juce::Button
{
public:
    TitleBarButton (const juce::String& name, int kind) : juce::Button (name), type (kind) {}

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        const bool close = type == juce::DocumentWindow::closeButton;
        if (over || down)
            g.fillAll (close ? col::lamp.withAlpha (down ? 1.0f : 0.8f) : dialogOutline);
        auto box = getLocalBounds().toFloat();
        const auto side = juce::jmin (box.getWidth(), box.getHeight()) * 0.36f;
        const auto glyph = juce::Rectangle<float> (side, side).withCentre (box.getCentre());
        const auto thickness = juce::jmax (1.0f, side / 7.0f);
        g.setColour (isEnabled() ? col::ink : col::mute);
        if (close)
        {
            g.drawLine ({ glyph.getTopLeft(), glyph.getBottomRight() }, thickness);
            g.drawLine ({ glyph.getTopRight(), glyph.getBottomLeft() }, thickness);
        }
        else if (type == juce::DocumentWindow::minimiseButton)
        {
            g.drawLine (glyph.getX(), glyph.getBottom(), glyph.getRight(), glyph.getBottom(), thickness);
        }
        else
        {
            g.drawRect (glyph, thickness);
        }
    }

private:
    int type;
};
} // namespace

void AmpLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image*, bool drawTitleTextOnLeft)
{
    if (width * height == 0)
        return;
    g.fillAll (col::panel);
    g.setColour (col::line);
    g.fillRect (0, height - 1, width, 1);

    const auto title = window.getName();
    const auto font = faceFor (title, (float) height * 0.55f, false);
    g.setFont (font);
    g.setColour (col::ink);
    const auto textWidth = juce::jmin (titleSpaceW, font.getStringWidth (title) + 2);
    auto x = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (width - textWidth) / 2);
    if (x + textWidth > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - textWidth;
    g.drawText (title, x, 0, textWidth, height, juce::Justification::centredLeft, true);
}

juce::Button* AmpLookAndFeel::createDocumentWindowButton (int buttonType)
{
    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton: return new TitleBarButton ("close", buttonType);
        case juce::DocumentWindow::minimiseButton: return new TitleBarButton ("minimise", buttonType);
        case juce::DocumentWindow::maximiseButton: return new TitleBarButton ("maximise", buttonType);
        default: return nullptr;
    }
}
