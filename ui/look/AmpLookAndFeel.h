#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The window's look: dark toggles, combo boxes and faders, and rotary sliders
// drawn as amplifier knobs. A slider's owner chooses the knob through the
// slider's properties:
//   "style"   rotary: "amp" for the themed knobs, anything else the plain knob;
//             linear: "hidden" draws nothing, "fader" the vertical fader
//   "ink"     ARGB (64-bit integer) of scale marks, numbers and markers
//   "cap"     ARGB of the knob body or cap, for the styles that tint it
//   "kstyle"  knob style 1..8; anything else the default knob
//   "numbers" scale of the default knob: 0 dots, 2 even numbers, else numbers with ticks
//   "steps"   style 5: marks of a stepped control (below 2 the continuous scale)
class AmpLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AmpLookAndFeel();
    ~AmpLookAndFeel() override;

    // The window's colours for the framework's own controls and menus (combo
    // boxes, menus, labels, slider text boxes, text buttons); the editor sets
    // them on its look-and-feel.
    void useWindowColours();

    // Alerts in this look: a top-level alert takes no look-and-feel from the
    // component it is shown over, so each one gets this one before its
    // buttons and text are laid out (in the window's face, which in Japanese
    // has the glyphs the default face lacks). A question (two answers and
    // the question icon) asks before the player's work is lost: Return and
    // Escape give its last answer, the one that keeps everything as it is,
    // which also holds the focus; the first answer needs its own click,
    // letter key or Tab. Other alerts keep the framework's keys (Return the
    // first of two answers).
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // The look for an alert that shows these texts: this one, or, when the
    // texts hold Japanese and this look's face has no such glyphs (an
    // English window, a preset named in Japanese), a look of the same colours
    // that sets the alert's title, message and field in the Japanese face.
    // The framework asks the alert's fonts without its texts.
    AmpLookAndFeel& alertLookFor (const juce::String& texts);

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Tooltips in the window's font: the framework lays them out in a fixed
    // font of its own, whose face has no Japanese glyphs.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    // A tip as getTooltipBounds measures it and drawTooltip draws it at a
    // window scale: the text with the line feeds it is laid out with, and
    // its layout.
    static juce::String tooltipText (const juce::String& text, float scale = 1.0f);
    // The widths Japanese tips and alert messages are broken to (design units).
    static constexpr float tooltipMeasure = 400.0f;
    static constexpr float alertMeasure = 440.0f;
    static juce::TextLayout tooltipLayout (const juce::String& text, juce::Colour colour, float scale = 1.0f);
    // Where a tip of this size goes in `area`: beside the control it explains
    // (below it, else above, else to a side), never over it; near the mouse
    // when no control is known (an empty rectangle).
    static juce::Rectangle<int> placeTooltip (juce::Point<int> size, juce::Rectangle<int> control,
                                              juce::Point<int> mouse, juce::Rectangle<int> area, float scale);

    //==========================================================================
    // The window's scale (its width over the design width). Alerts, tooltips
    // and the framework's file chooser follow it, as the window's own
    // children do; the editor sets it whenever it is resized.
    void setWindowScale (float scale);
    float getWindowScale() const { return windowScale; }

    // Alerts in the window's palette: the menus' background and outline, the
    // window's ink, and a small icon inside the box.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    // An alert's text field as a box of the window's lists.
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // A new alert in the look for these texts, drawn at the window's scale
    // and centred over `associated` (the framework sizes an alert by its text
    // in pixels, whatever the window's size). The message as alertMessage.
    juce::AlertWindow* createWindowAlert (const juce::String& title, const juce::String& message,
                                          juce::MessageBoxIconType icon, juce::Component* associated);
    // A message as an alert shows it: Japanese, which has no spaces for the
    // framework to break at, broken between words and phrases to the alert's
    // measure; other text as it is.
    juce::String alertMessage (const juce::String& message);
    // An alert's text field with a caret and a selection that show against
    // the field, its text selected whenever it takes the focus.
    static void dressAlertField (juce::TextEditor& field);

    // The framework's own file chooser (no desktop dialog tool, or its own
    // chooser asked for): title, file list and buttons in the window's face.
    juce::AttributedString createFileChooserHeaderText (const juce::String& title, const juce::String& instructions) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    // A file's date as the list shows it, in the window's language (the
    // framework writes it with English month names).
    static juce::String fileDateText (const juce::String& listed);
    // The framework's layout with room on the left of the file box for its
    // caption as long as it is ("ファイル：" was cut to "ファ...").
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    // The list's folder and file marks in the window's muted ink (the
    // framework's are light blue pictures).
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    // Gives such a chooser window this look, the Japanese words the window
    // has for the framework's buttons, and the window's scale.
    void dressFileChooser (juce::FileChooserDialogBox& chooser);

    // The title bar of the standalone window and of its dialogs in the
    // window's panel, ink and face, with buttons to match (the framework's
    // are slate blue, its title in a face without Japanese glyphs).
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // Column breaks for a menu whose columns may be `columnHeight` high and
    // `maxWidth` wide together (menu units): none when it fits one column;
    // otherwise each column starts at a section header, so a header never
    // ends a column away from its items. False, and no breaks, when such
    // columns would be too wide. showWindowMenu arranges every menu so.
    static bool arrangeMenuColumns (juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int columnHeight, int maxWidth);
    // The one font and row of every menu (lists, settings, pedals): a size
    // that does not follow the height the framework asks for its lists.
    static constexpr float menuFontHeight = 15.0f;
    static constexpr int menuRowHeight = 22;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    // A box's words for nothing chosen ("No preset") in the window's
    // secondary ink: the framework's half-faded ink read at 4.2:1 on the box.
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

private:
    // The text of the menu item being drawn or measured.
    juce::String menuItemText;
    bool windowColours = false;
    bool alertTextInJapaneseFace = false;
    std::unique_ptr<AmpLookAndFeel> japaneseTextAlerts;
    float windowScale = 1.0f;
    std::unique_ptr<juce::Drawable> folderMark, fileMark;
};

// Shows a menu of the window over `target` in the target's look-and-feel: a
// menu window on the desktop takes only the look-and-feel set on the menu
// itself. `onResult` (may be empty) gets the chosen item's id, 0 when none.
void showWindowMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult = {});
