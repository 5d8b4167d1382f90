// The window's look for what opens on the desktop beside it: alerts (the
// framework's own, made here in this look and at the window's scale) with
// their text field, and the framework's own file chooser. Each is a window of
// its own, so it takes the window's look, face and scale only through here.
#include "ui/look/AmpLookAndFeel.h"

#include "text/LineBreaks.h"
#include "text/Localisation.h"
#include "text/UiFont.h"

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
    const juce::KeyPress key1 ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress key2 ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
    if (key1 == key2)
        key2 = {};
    if (numButtons == 2)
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
