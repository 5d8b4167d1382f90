// The standalone application's chrome in the window's look: the bar that
// says the input is muted against a feedback loop, and the Options menu, in
// the window's words and at its scale.
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/editor/StandaloneChrome.h"

#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace standalone_chrome_test
{

// The bar is built inside the language's scope, because its texts are read straight after
// construction.
TEST (StandaloneChrome, FeedbackBarSpeaksTheWindowsLanguageAndKeepsItsButton)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        bool opened = false;
        standalone::FeedbackNotice notice ([&opened] { opened = true; });
        EXPECT_EQ (notice.message.getText(), grivo::tr ("Audio input is muted to avoid feedback loop"));
        EXPECT_EQ (notice.settingsButton.getButtonText(), grivo::tr ("Settings..."));
        // The comparison with tr() above would also hold for a key that has no translation, so the
        // Japanese round looks for CJK characters as well.
        if (mode == grivo::lang::japanese)
            EXPECT_TRUE (grivo::hasCjk (notice.message.getText()) && grivo::hasCjk (notice.settingsButton.getButtonText()));
        // Calling an empty std::function throws, so the test stops here if the button has no
        // action.
        ASSERT_TRUE (notice.settingsButton.onClick);
        notice.settingsButton.onClick();
        EXPECT_TRUE (opened) << "Settings... opens the audio settings, as the framework's bar did";

        const auto menu = standalone::optionsMenu();
        juce::StringArray items;
        juce::Array<int> ids;
        // Walks the top level of the menu. Separators are left out, as they carry no text to
        // compare.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
            {
                items.add (it.getItem().text);
                ids.add (it.getItem().itemID);
            }
        // The ids tell the choices apart and stay 1 to 4 in this order, while the texts change
        // with the language.
        EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4 }));
        juce::StringArray expected;
        for (const char* key : { "Audio/MIDI Settings...", "Save current state...", "Load a saved state...", "Reset to default state" })
            expected.add (grivo::tr (key));
        EXPECT_EQ (items, expected);
        if (mode == grivo::lang::japanese)
            for (const auto& item : items)
                EXPECT_TRUE (grivo::hasCjk (item)) << item;
    }
}

// At scale 0.6 the framework's fixed 30-pixel bar took a tenth of the window.
TEST (StandaloneChrome, FeedbackBarFollowsTheWindowsScaleAndPalette)
{
    // Declared outside the loop so that it outlives each bar that uses it; the bar lets go of it
    // at the end of every round.
    AmpLookAndFeel look;
    look.useWindowColours();
    for (const auto scale : { 0.6f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The design is 1100 wide, so the three rounds give 660, 1100 and 2200 pixels, and
        // windowScale() has to lead back from there to 0.6, 1 and 2.
        const int width = juce::roundToInt (1100 * scale);
        EXPECT_FLOAT_EQ (standalone::windowScale (width), (float) width / 1100.0f);
        standalone::FeedbackNotice notice ({});
        notice.setLookAndFeel (&look);
        notice.place (width, scale);
        const auto onScreen = notice.getBoundsInParent().toFloat(); // with its transform
        // The transformed bounds are rounded to whole pixels, hence the small tolerances here and
        // for the height.
        EXPECT_NEAR (onScreen.getWidth(), (float) width, 2.0f);
        EXPECT_NEAR (onScreen.getHeight(), standalone::noticeHeight * scale, 1.0f);
        // In design units inside: the button keeps its room whatever the scale.
        EXPECT_EQ (notice.getHeight(), standalone::noticeHeight);
        EXPECT_GT (notice.settingsButton.getWidth(), 60);
        EXPECT_FALSE (notice.settingsButton.getBounds().intersects (notice.message.getBounds()));

        // The probe sits in the middle near the top edge, in the third row of pixels.
        const auto image = grivo::test::snapshot (notice);
        EXPECT_EQ (image.getPixelAt (notice.getWidth() / 2, 2), col::panel) << "the window's panel, not pale yellow";
        notice.setLookAndFeel (nullptr);
    }
}
// The framework draws the title bar and its buttons in slate blue and its
// title in a face without kanji: the window's panel, ink and face instead.
TEST (StandaloneChrome, TitleBarIsDrawnInTheWindowsPanelAndFace)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        AmpLookAndFeel look;
        look.useWindowColours();
        // The last argument keeps the window off the desktop: it is drawn into an image and not
        // shown.
        juce::DocumentWindow window (grivo::tr ("Audio/MIDI Settings"), col::panel,
                                     juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
        window.setLookAndFeel (&look);
        // With a native title bar the system would draw it, and the look would have nothing to do
        // with it.
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (standalone::titleBarHeight);
        window.setSize (600, 200);
        const auto image = grivo::test::snapshot (window);
        const int y = standalone::titleBarHeight / 2;
        // Both points are at half height and have to be bare panel, so the title must lie between
        // them and its background must not differ from the rest of the bar.
        const struct { const char* what; int x; } probes[] = { { "left of the title", 40 }, { "right of the title", 420 } };
        for (const auto& p : probes)
            EXPECT_EQ (image.getPixelAt (p.x, y), col::panel) << p.what;
        // Some ink of the title, and of each button's glyph.
        int inked = 0;
        // Four rows at the top and bottom are left out so that the bar's edges do not count as
        // title. A pixel counts when its colour is near the ink, which takes in softened edges of
        // the letters too.
        for (int x = 150; x < 450; ++x)
            for (int row = 4; row < standalone::titleBarHeight - 4; ++row)
                inked += grivo::test::colourDistance (image.getPixelAt (x, row), col::ink) < 60 ? 1 : 0;
        EXPECT_GT (inked, 20) << "the title is drawn";
        for (auto* button : { window.getCloseButton(), window.getMinimiseButton() })
        {
            ASSERT_NE (button, nullptr);
            const auto box = button->getBoundsInParent();
            // One pixel inside the corner is panel, so the button brings no background of its own.
            EXPECT_EQ (image.getPixelAt (box.getX() + 1, box.getY() + 1), col::panel) << button->getName();
            // Counts what stands out from the panel and not what is near the ink, so the glyph may
            // have any clear colour.
            int glyph = 0;
            for (int x = box.getX(); x < box.getRight(); ++x)
                for (int row = box.getY(); row < box.getBottom(); ++row)
                    glyph += grivo::test::colourDistance (image.getPixelAt (x, row), col::panel) > 80 ? 1 : 0;
            EXPECT_GT (glyph, 4) << button->getName() << " at " << box.toString();
        }
        // The look is taken off while both objects still exist.
        window.setLookAndFeel (nullptr);
    }
}
} // namespace standalone_chrome_test
