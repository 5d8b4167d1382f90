// The window's alerts, menus and file chooser as real windows on a (virtual)
// display: drawn in the window's palette and at its scale, the Save field
// ready to type over, the pedal menu's headings with their pedals, and the
// framework's own chooser in the window's look and words.
#include "support/EditorFixture.h"
#include "support/ModalWindows.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/pages/StompView.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace dialog_windows_test
{

using namespace testsupport;

namespace
{
const juce::Colour alertBackground { 0xff222125 }; // the menus' background

juce::FileChooserDialogBox* openChooser()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int waited = 0; waited < 2000; waited += 20)
    {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return chooser;
        pump (20);
    }
    return nullptr;
}

void collectButtons (juce::Component& c, juce::StringArray& texts)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        texts.add (button->getButtonText());
    for (auto* child : c.getChildren())
        collectButtons (*child, texts);
}
} // namespace

class DialogWindowsTest : public EditorTest
{
protected:
    void TearDown() override
    {
        closeAllModal();
        EditorTest::TearDown();
    }

    GrivoEditor& openAtScale (float scale)
    {
        auto& e = open();
        e.setSize (juce::roundToInt (GrivoEditor::designWidth * scale), juce::roundToInt (GrivoEditor::designHeight * scale));
        e.addToDesktop (0);
        e.setVisible (true);
        pump (100);
        return e;
    }

    struct AlertCase
    {
        const char* alert;
        std::function<void (GrivoEditor&)> open;
    };
    std::vector<AlertCase> alertCases()
    {
        return {
            { "about", [] (GrivoEditor& e) { e.showAbout(); } },
            { "delete", [] (GrivoEditor& e) { e.deletePresetDialog(); } },
            { "save", [] (GrivoEditor& e) { e.savePresetDialog(); } },
            // The note reads in the language chosen.
            { "language", [] (GrivoEditor& e)
              {
                  const bool japanese = grivo::lang::isJapanese();
                  const auto other = japanese ? grivo::lang::english : grivo::lang::japanese;
                  e.settingsMenu.changeLanguage (other, japanese ? grivo::lang::japanese : grivo::lang::english);
              } },
            { "capture", [] (GrivoEditor& e) { e.fileChoosers.loadChosenModel (juce::File ("/nonexistent/folder/model.nam")); } },
        };
    }
};

// The alerts drew on the framework's blue-slate background with icons as
// large as the box, cut off at its corner.
TEST_F (DialogWindowsTest, AlertsDrawInThePaletteWithTheirIconInside)
{
    storePreset ("Crunch");
    processor->parameters.state.setProperty ("presetName", "Crunch", nullptr);
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        auto& e = openAtScale (1.0f);
        for (const auto& c : alertCases())
        {
            SCOPED_TRACE (juce::String (c.alert) + (mode == grivo::lang::japanese ? " in Japanese" : ""));
            c.open (e);
            auto* alert = waitForAlert();
            ASSERT_NE (alert, nullptr);
            const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (image.getPixelAt (10, image.getHeight() / 2), alertBackground);
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 10, image.getHeight() / 2), alertBackground);

            // An icon stands whole inside the box: its colour in its place,
            // the corner it used to run over holds the box's colours only.
            const bool warning = juce::String (c.alert) == "capture", info = juce::String (c.alert) == "language";
            int iconPixels = 0;
            for (int y = 16; y < 64; ++y)
                for (int x = 20; x < 70; ++x)
                    iconPixels += grivo::test::colourDistance (image.getPixelAt (x, y), warning ? col::lamp : col::mute) < 8 ? 1 : 0;
            EXPECT_EQ (iconPixels > 100, warning || info);
            int foreign = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255 && grivo::test::colourDistance (p, alertBackground) > 8
                                                                && grivo::test::colourDistance (p, juce::Colour (0xff47454b)) > 40)
                        ++foreign;
            EXPECT_EQ (foreign, 0) << "the corner holds something else than the box";
            answer (*alert, 0);
            grivo::lang::setMode (mode);
        }
        editor.reset();
    }
}

// The proposed name sat on a bare underline with the focus on the Save
// button: no caret, and typing did nothing until the field was clicked.
TEST_F (DialogWindowsTest, SaveFieldHasTheCaretAndItsNameSelectedSoTypingReplacesIt)
{
    processor->parameters.state.setProperty ("presetName", "Crunch", nullptr);
    auto& e = openAtScale (1.0f);
    e.savePresetDialog();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    pump (100);
    auto* field = alert->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_TRUE (field->isCaretVisible());
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 6));
    EXPECT_EQ (field->getHighlightedText(), "Crunch");

    // The caret and the selection show against the field.
    const auto background = field->findColour (juce::TextEditor::backgroundColourId);
    EXPECT_GT (grivo::test::colourDistance (field->findColour (juce::CaretComponent::caretColourId), background), 120);
    EXPECT_GT (grivo::test::colourDistance (field->findColour (juce::TextEditor::highlightColourId).overlaidWith (juce::Colours::transparentBlack),
                                            juce::Colours::transparentBlack), 60);
    const auto image = field->createComponentSnapshot (field->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (field->getWidth() - 4, field->getHeight() / 2), background);
    EXPECT_GT (grivo::test::colourDistance (image.getPixelAt (field->getWidth() / 2, 0), background), 20)
        << "the field is a box with an outline all round, not an underline";

    field->insertTextAtCaret ("Clean");
    EXPECT_EQ (alert->getTextEditorContents ("name"), "Clean");
    answer (*alert, 1);
    EXPECT_TRUE (presetsFolder().getChildFile ("Clean.grivopreset").existsAsFile());
}

// At the window's smallest scale the Japanese language note was one line of
// 742 pixels, wider than the window; alerts now follow the window's scale.
TEST_F (DialogWindowsTest, AlertsFitTheWindowAndFollowItsScale)
{
    storePreset ("Crunch");
    processor->parameters.state.setProperty ("presetName", "Crunch", nullptr);
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        for (const auto scale : { 0.61f, 1.0f, 1.5f })
        {
            auto& e = openAtScale (scale);
            for (const auto& c : alertCases())
            {
                SCOPED_TRACE (juce::String (c.alert) + (mode == grivo::lang::japanese ? " in Japanese at " : " at ")
                              + juce::String (scale));
                c.open (e);
                auto* alert = waitForAlert();
                ASSERT_NE (alert, nullptr);
                const auto area = alert->getScreenBounds();
                EXPECT_LE (area.getWidth(), e.getScreenBounds().getWidth());
                EXPECT_FLOAT_EQ (static_cast<juce::Component*> (alert)->getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor() * e.lookAndFeel.getWindowScale());
                // Centred over the window.
                EXPECT_NEAR (area.getCentreX(), e.getScreenBounds().getCentreX(), 2);
                answer (*alert, 0);
                grivo::lang::setMode (mode);
            }
            editor.reset();
        }
    }
}

// The real menu window lays the breaks out: a heading stands in the column
// of its pedals, in one column where the screen has the room.
TEST_F (DialogWindowsTest, PedalMenuHeadingsStandWithTheirPedals)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const auto scale : { 1.0f, 1.5f })
        {
            ScopedLanguage language (mode);
            SCOPED_TRACE (juce::String (mode == grivo::lang::japanese ? "Japanese at " : "English at ") + juce::String (scale));
            auto& e = openAtScale (scale);
            e.stompButton.setToggleState (true, juce::dontSendNotification);
            e.showPage (0);
            pump (50);
            auto& button = e.stompView->slots[1]->addButton;
            button.triggerClick();
            auto* menu = waitForMenu();
            ASSERT_NE (menu, nullptr);
            EXPECT_FALSE (menu->getScreenBounds().intersects (button.getScreenBounds())) << "the menu leaves its button free";

            // The menu's rows in order, each with the column (x) it stands in.
            std::vector<std::pair<bool, int>> rows; // heading?, x
            std::vector<juce::Component*> items (menu->getChildren().begin(), menu->getChildren().end());
            std::sort (items.begin(), items.end(), [] (auto* a, auto* b)
                       { return a->getX() != b->getX() ? a->getX() < b->getX() : a->getY() < b->getY(); });
            for (auto* item : items)
            {
                if (item->getHeight() < 12) // separators
                    continue;
                bool heading = false;
                for (auto* inner : item->getChildren())
                    heading = heading || inner->getName().isNotEmpty(); // a header holds its named heading
                rows.emplace_back (heading, item->getX());
            }
            ASSERT_GT (rows.size(), 24u);
            int columns = 1;
            for (size_t i = 1; i < rows.size(); ++i)
                if (rows[i].second != rows[i - 1].second)
                {
                    ++columns;
                    EXPECT_TRUE (rows[i].first) << "column " << columns << " opens with a pedal, not a heading";
                }
            for (size_t i = 0; i + 1 < rows.size(); ++i)
                if (rows[i].first)
                {
                    EXPECT_EQ (rows[i + 1].second, rows[i].second) << "a heading stands apart from its pedals";
                }
            if (scale == 1.0f)
                EXPECT_EQ (columns, 1);
            else
                EXPECT_GT (columns, 1) << "the premise: the screen has no room for one column";
            answer (*menu, 0);
            editor.reset();
        }
}

// The model chooser is the window's own, over the window, not a desktop
// window of the framework's (whose title came out as boxes in Japanese and
// whose buttons were English); the framework's chooser, when something else
// opens it, still takes the window's look and words.
TEST_F (DialogWindowsTest, ChoosersTakeTheWindowsLookAndWords)
{
    ScopedLanguage japanese (grivo::lang::japanese);
    auto& e = openAtScale (1.0f);
    e.chooseNamModel();
    pump (100);
    auto* own = e.openChooser();
    ASSERT_NE (own, nullptr);
    EXPECT_TRUE (own->isShowing());
    EXPECT_EQ (own->getParentComponent(), &e);
    EXPECT_EQ (openChooser(), nullptr) << "no framework chooser on the desktop";
    juce::StringArray ownButtons;
    collectButtons (*own, ownButtons);
    EXPECT_TRUE (ownButtons.contains (grivo::tr ("Cancel"))) << ownButtons.joinIntoString (", ");
    EXPECT_FALSE (ownButtons.contains ("Cancel"));
    own->cancel();
    pump (50);
    EXPECT_EQ (e.openChooser(), nullptr);

    auto frameworkChooser = std::make_unique<juce::FileChooser> ("x", juce::File(), "*.nam", false);
    frameworkChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [] (const juce::FileChooser&) {});
    auto* chooser = openChooser();
    ASSERT_NE (chooser, nullptr);
    e.lookAndFeel.dressFileChooser (*chooser);
    EXPECT_EQ (&chooser->getLookAndFeel(), &e.getLookAndFeel());
    juce::StringArray buttons;
    collectButtons (*chooser, buttons);
    EXPECT_TRUE (buttons.contains (grivo::tr ("Cancel"))) << buttons.joinIntoString (", ");
    EXPECT_FALSE (buttons.contains ("Cancel"));

    // Its title in a face with the kanji: two different ones draw differently.
    auto title = [&chooser] (const char* utf8)
    {
        juce::TextLayout layout;
        layout.createLayout (chooser->getLookAndFeel().createFileChooserHeaderText (juce::String::fromUTF8 (utf8), {}), 200.0f);
        juce::Image image (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        layout.draw (g, { 0.0f, 0.0f, 200.0f, 60.0f });
        return image;
    };
    EXPECT_GT (grivo::test::differingPixels (title ("保"), title ("存")), 20);
    juce::LookAndFeel_V4 plain;
    auto plainTitle = [&plain] (const char* utf8)
    {
        juce::TextLayout layout;
        layout.createLayout (plain.createFileChooserHeaderText (juce::String::fromUTF8 (utf8), {}), 200.0f);
        juce::Image image (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        layout.draw (g, { 0.0f, 0.0f, 200.0f, 60.0f });
        return image;
    };
    EXPECT_EQ (grivo::test::differingPixels (plainTitle ("保"), plainTitle ("存")), 0)
        << "the framework's title face has no kanji: the premise of this test";

    // Closing it answers nothing.
    chooser->exitModalState (0);
    pump (50);
    frameworkChooser.reset();
}
} // namespace dialog_windows_test
