// The window's own file chooser: drawn in the window's palette and at its
// scale, in its language, and opening where the last file of its kind came
// from (kept across runs), else the user's home.
#include "support/AudioFileFixtures.h"
#include "support/EditorFixture.h"
#include "support/ScopedLanguage.h"
#include "support/UiTestSupport.h"
#include "support/nam/ArchitectureDocuments.h"

#include "text/Localisation.h"
#include "ui/dialogs/ChooserFolders.h"
#include "ui/dialogs/WindowFileChooser.h"

#include <map>

namespace window_file_chooser_test
{
using grivo::test::colourDistance;
using grivo::ChooserKind;

class ChooserTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        files = dataFolder().getSiblingFile ("chooser-files");
        files.deleteRecursively();
        files.createDirectory();
    }

    void TearDown() override
    {
        files.deleteRecursively();
        EditorTest::TearDown();
    }

    GrivoEditor& openAt (float scale)
    {
        auto& e = open();
        e.showAlert = [] (const juce::MessageBoxOptions&, std::function<void (int)>) {};
        e.setSize (juce::roundToInt (GrivoEditor::designWidth * scale), juce::roundToInt (GrivoEditor::designHeight * scale));
        return e;
    }

    // The chooser's answers go here instead of to a chooser on screen.
    void answerWith (GrivoEditor& e, std::function<juce::File()> answer)
    {
        e.chooseFile = [this, answer] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> done)
        {
            asked.push_back (request);
            done (answer());
        };
    }

    juce::File folder (const char* name) const
    {
        auto f = files.getChildFile (name);
        f.createDirectory();
        return f;
    }

    // A small model document written to a file of the folder.
    juce::File modelIn (const juce::File& dir, const char* name) const
    {
        const auto file = dir.getChildFile (name);
        file.replaceWithText (juce::String (namtest::linearDocument ({ 4, true, 1, 1, "" }, 3).dump()));
        return file;
    }

    juce::File responseIn (const juce::File& dir, const char* name) const
    {
        const auto file = dir.getChildFile (name);
        const auto bytes = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 400), 48000);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File files;
    std::vector<grivo::ChooserRequest> asked;
};

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

// Where each kind starts: the user's home at first (never the working
// folder), then where the last file of that kind came from, kind by kind;
// a file loaded from elsewhere (a state, a preset) moves the start to its
// folder; and all of it after the program starts again.
TEST_F (ChooserTest, EachKindOpensWhereItsLastFileCameFrom)
{
    const auto models = folder ("models"), responses = folder ("responses"), elsewhere = folder ("elsewhere");
    ASSERT_NE (home(), juce::File::getCurrentWorkingDirectory()) << "the premise: home and the working folder differ";
    auto& e = openAt (1.0f);
    juce::File next;
    answerWith (e, [&next] { return next; });

    auto startOf = [&] (ChooserKind kind)
    {
        asked.clear();
        next = juce::File();
        if (kind == ChooserKind::model)
            e.chooseNamModel();
        else
            e.chooseImpulseResponse();
        return asked.size() == 1 ? asked[0].startFolder : juce::File ("/no/request");
    };
    EXPECT_EQ (startOf (ChooserKind::model), home());
    EXPECT_EQ (startOf (ChooserKind::impulseResponse), home());

    next = modelIn (models, "Crunch.nam");
    e.chooseNamModel();
    ASSERT_EQ (processor->namFile, next.getFullPathName()) << "the premise: the chosen model loaded";
    next = responseIn (responses, "Room.wav");
    e.chooseImpulseResponse();
    ASSERT_EQ (processor->irFile, next.getFullPathName());
    EXPECT_EQ (startOf (ChooserKind::model), models);
    EXPECT_EQ (startOf (ChooserKind::impulseResponse), responses);

    // A model that a state brought from another folder: the chooser opens there.
    const auto fromState = modelIn (elsewhere, "Lead.nam");
    ASSERT_TRUE (processor->loadNamFromText (fromState.loadFileAsString(), fromState, false).isEmpty());
    EXPECT_EQ (startOf (ChooserKind::model), elsewhere);
    EXPECT_EQ (startOf (ChooserKind::impulseResponse), responses);

    // A cancelled chooser forgets nothing.
    EXPECT_EQ (startOf (ChooserKind::impulseResponse), responses);

    // The next run, with nothing loaded yet: the last folders, from the settings.
    editor.reset();
    processor = std::make_unique<GrivoProcessor>();
    auto& again = openAt (2.0f);
    answerWith (again, [] { return juce::File(); });
    asked.clear();
    again.chooseNamModel();
    again.chooseImpulseResponse();
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0].startFolder, models);
    EXPECT_EQ (asked[1].startFolder, responses);
    EXPECT_EQ (GrivoEditor::readStoredScale(), 1.0f) << "the window's scale is kept beside the folders";
}

// What the settings file holds is outside input: a folder that has gone, a
// relative path or a damaged file start in the user's home; a kind with no
// folder of its own does not borrow another's.
TEST_F (ChooserTest, AStoredFolderThatCannotBeUsedStartsAtHome)
{
    const auto models = folder ("models");
    const auto settings = GrivoEditor::uiSettingsFile();
    const struct { const char* name; juce::String text; ChooserKind kind; juce::File expected; } cases[] = {
        { "a kept folder", "<UiSettings modelFolder=\"" + models.getFullPathName() + "\"/>", ChooserKind::model, models },
        { "another kind's folder", "<UiSettings modelFolder=\"" + models.getFullPathName() + "\"/>", ChooserKind::state, home() },
        { "a folder that has gone", "<UiSettings irFolder=\"" + files.getChildFile ("gone").getFullPathName() + "\"/>",
          ChooserKind::impulseResponse, home() },
        { "a relative path", "<UiSettings stateFolder=\"chooser-files\"/>", ChooserKind::state, home() },
        { "a file, not a folder", "<UiSettings modelFolder=\"" + settings.getFullPathName() + "\"/>", ChooserKind::model, home() },
        { "damaged settings", "<UiSettings modelFolder=\"" + models.getFullPathName(), ChooserKind::model, home() },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (settings.replaceWithText (c.text));
        EXPECT_EQ (grivo::ChooserFolders::startFolder (c.kind), c.expected) << c.name;
    }

    // Remembering one kind keeps the others and the scale.
    ASSERT_TRUE (settings.replaceWithText ("<UiSettings scale=\"1.5\" modelFolder=\"" + models.getFullPathName() + "\"/>"));
    grivo::ChooserFolders::remember (ChooserKind::state, folder ("states").getChildFile ("Gig.xml"));
    EXPECT_EQ (grivo::ChooserFolders::startFolder (ChooserKind::model), models);
    EXPECT_EQ (grivo::ChooserFolders::startFolder (ChooserKind::state), files.getChildFile ("states"));
    EXPECT_EQ (GrivoEditor::readStoredScale(), 1.5f);
}

// The chooser as the window shows it, at scale 1 and 2, in both languages:
// every part in the window's palette (none of the framework's blue-slate),
// as large against the window at scale 2 as at scale 1, text included, and
// its words in the window's language.
TEST_F (ChooserTest, IsDrawnInTheWindowsPaletteScaleAndLanguage)
{
    const juce::Colour slate[] { juce::Colour (0xff263238), juce::Colour (0xff323e44) };
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        ScopedLanguage language (mode);
        std::map<float, int> textRows;
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (mode == grivo::lang::english ? "English" : "Japanese") + " at scale " + juce::String (scale));
            modelIn (folder ("captures"), "Clean.nam");
            processor = std::make_unique<GrivoProcessor>();
            grivo::ChooserFolders::remember (ChooserKind::model, files.getChildFile ("captures").getChildFile ("Clean.nam"));
            auto& e = openAt (scale);
            e.chooseNamModel();
            auto* chooser = e.openChooser();
            ASSERT_NE (chooser, nullptr);
            EXPECT_EQ (chooser->confirmButton().getButtonText(), grivo::tr ("Open"));
            EXPECT_EQ (chooser->cancelButton().getButtonText(), grivo::tr ("Cancel"));
            if (mode == grivo::lang::japanese)
            {
                EXPECT_NE (chooser->cancelButton().getButtonText(), "Cancel");
            }
            auto& browser = chooser->browser();
            EXPECT_EQ (browser.getRoot(), files.getChildFile ("captures"));
            // Let the list read its folder.
            for (int i = 0; i < 100 && browser.getNumSelectedFiles() == 0 && ! browser.currentFileIsValid(); ++i)
                juce::Thread::sleep (5);
            juce::Thread::sleep (50);

            const auto image = snapshot();
            auto inWindow = [&e] (juce::Component& c) { return e.getLocalArea (&c, c.getLocalBounds()); };

            // The box against the window: its design bounds times the scale.
            const auto box = e.getLocalArea (chooser, WindowFileChooser::boxBounds);
            EXPECT_NEAR (box.getWidth(), (float) WindowFileChooser::boxBounds.getWidth() * scale, 1.0);
            EXPECT_NEAR (box.getHeight(), (float) WindowFileChooser::boxBounds.getHeight() * scale, 1.0);
            EXPECT_NEAR ((double) box.getWidth() / e.getWidth(), 680.0 / 1100.0, 0.002);

            // No pixel of the box in the framework's blue-slate.
            int slatePixels = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    for (const auto c : slate)
                        if (colourDistance (image.getPixelAt (x, y), c) <= 3)
                            ++slatePixels;
            EXPECT_EQ (slatePixels, 0);

            // Probes: the box, the list, the folder box and the file box.
            juce::Component* list = nullptr;
            juce::Component* pathBox = nullptr;
            juce::Component* fileBox = nullptr;
            for (auto* child : browser.getChildren())
                if (dynamic_cast<juce::ListBox*> (child) != nullptr)
                    list = child;
                else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
                    pathBox = child;
                else if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
                    fileBox = child;
            ASSERT_TRUE (list != nullptr && pathBox != nullptr && fileBox != nullptr);
            const auto listArea = inWindow (*list), pathArea = inWindow (*pathBox), fileArea = inWindow (*fileBox);
            const struct { const char* part; juce::Point<int> at; juce::Colour colour; } probes[] = {
                { "box", box.getTopLeft() + juce::Point<int> (4, 4) * (int) scale, WindowFileChooser::boxColour },
                { "list", listArea.getBottomRight() - juce::Point<int> (30, 6) * (int) scale, WindowFileChooser::fieldColour },
                { "folder box", { pathArea.getCentreX(), pathArea.getBottom() - (int) (2 * scale) }, WindowFileChooser::fieldColour },
                { "file box", fileArea.getBottomRight() - juce::Point<int> (8, 4) * (int) scale, WindowFileChooser::fieldColour },
            };
            for (const auto& p : probes)
                EXPECT_LE (colourDistance (image.getPixelAt (p.at.x, p.at.y), p.colour), 2)
                    << p.part << " at " << p.at.toString() << " is " << image.getPixelAt (p.at.x, p.at.y).toDisplayString (false);

            // The Cancel button's caption: rows of ink, twice as many at scale 2.
            const auto button = inWindow (chooser->cancelButton());
            int rows = 0;
            for (int y = button.getY() + 2; y < button.getBottom() - 2; ++y)
            {
                bool ink = false;
                for (int x = button.getX() + 4; x < button.getRight() - 4 && ! ink; ++x)
                    ink = image.getPixelAt (x, y).getBrightness() > 0.6f;
                rows += ink ? 1 : 0;
            }
            textRows[scale] = rows;

            chooser->cancel();
            EXPECT_EQ (e.openChooser(), nullptr);
            editor.reset();
        }
        EXPECT_GT (textRows[1.0f], 6);
        EXPECT_NEAR ((double) textRows[2.0f] / textRows[1.0f], 2.0, 0.3) << textRows[1.0f] << " rows at scale 1";
    }
}

// Saving (the standalone application's states): the proposed name in the
// file box, the first pattern's extension added when the typed name has
// none, and a cancel that answers an empty file.
TEST_F (ChooserTest, SavingProposesANameAndAddsTheExtension)
{
    const auto states = folder ("states");
    const struct { const char* typed; const char* saved; } cases[] = {
        { "Gig", "Gig.xml" }, { "Gig.xml", "Gig.xml" }, { "Gig.v2", "Gig.v2.xml" }, { "", nullptr }, { "   ", nullptr },
    };
    for (const auto& c : cases)
    {
        grivo::ChooserRequest request;
        request.kind = ChooserKind::state;
        request.saving = true;
        request.patterns = "*.xml";
        request.title = "Save current state";
        request.startFolder = states;
        request.proposedName = c.typed;
        std::vector<juce::File> answers;
        WindowFileChooser chooser (request, [&answers] (const juce::File& f) { answers.push_back (f); });
        EXPECT_EQ (chooser.confirmButton().getButtonText(), grivo::tr ("Save"));
        chooser.confirm();
        if (c.saved == nullptr)
        {
            EXPECT_TRUE (answers.empty()) << "an empty name saves nothing: '" << c.typed << "'";
            chooser.cancel();
            ASSERT_EQ (answers.size(), 1u);
            EXPECT_EQ (answers[0], juce::File());
        }
        else
        {
            ASSERT_EQ (answers.size(), 1u) << c.typed;
            EXPECT_EQ (answers[0], states.getChildFile (c.saved)) << c.typed;
        }
        chooser.cancel();
        EXPECT_LE (answers.size(), 1u) << "a chooser answers once";
    }
}
} // namespace window_file_chooser_test

namespace window_file_chooser_test
{
// A row of the chooser's list as its look paints it, on the list's field or
// on the selection: the name, the size and the date each read at 4.5:1 or
// better (the size and date were drawn in the secondary ink, under 3:1 on
// the selection), in either language.
TEST_F (ChooserTest, EveryColumnOfARowReadsSelectedOrNot)
{
    const auto states = folder ("states");
    ASSERT_TRUE (states.getChildFile ("Gig.dat").replaceWithText ("a state"));
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
        for (const bool selected : { false, true })
        {
            SCOPED_TRACE (juce::String (mode == grivo::lang::english ? "English" : "Japanese") + (selected ? ", selected" : ""));
            ScopedLanguage language (mode);
            grivo::ChooserRequest request;
            request.kind = ChooserKind::state;
            request.patterns = "*.dat";
            request.startFolder = states;
            WindowFileChooser chooser (request, [] (const juce::File&) {});
            auto* list = chooser.browser().getDisplayComponent();
            ASSERT_NE (list, nullptr);
            auto& look = dynamic_cast<AmpLookAndFeel&> (chooser.getLookAndFeel());

            // At scale 2, so that the strokes' cores reach the ink.
            constexpr int width = 640, height = 22, scale = 2;
            juce::Image row (juce::Image::ARGB, width * scale, height * scale, true);
            {
                juce::Graphics g (row);
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                g.fillAll (WindowFileChooser::fieldColour);
                look.drawFileBrowserRow (g, width, height, states.getChildFile ("Gig.dat"), "Gig.dat", nullptr, "12.5 KB",
                                         "17 Dec '26 18:59", false, selected, 0, *list);
            }
            // The columns as the look lays them out: the name after the mark
            // to seven tenths, the size to eight tenths, the date to the end.
            const struct { const char* column; juce::Rectangle<int> area; } columns[] = {
                { "name", { 32, 0, 448 - 32, height } },
                { "size", { 448, 0, 512 - 8 - 448, height } },
                { "date", { 512, 0, width - 8 - 512, height } },
            };
            for (const auto& c : columns)
                EXPECT_GE (grivo::test::textContrastIn (row, c.area * scale), 4.5) << c.column;
        }
}

// The list's dates as the framework writes them ("17 Dec '26 18:59"), one a
// month and the edges of the two-digit years, in the window's language: in
// Japanese year/month/day with the right month and never an English word;
// in English as the framework gives them.
TEST_F (ChooserTest, TheListsDatesReadInTheWindowsLanguage)
{
    struct Case { int year, month, day, hours, minutes; const char* japanese; };
    std::vector<Case> cases;
    for (int month = 0; month < 12; ++month)
        cases.push_back ({ 2026, month, 28, 18, 59, nullptr });
    cases.push_back ({ 1970, 0, 1, 0, 0, "1970/01/01 0:00" });     // the first year two digits name
    cases.push_back ({ 1999, 11, 31, 23, 59, "1999/12/31 23:59" });
    cases.push_back ({ 2000, 0, 1, 0, 5, "2000/01/01 0:05" });
    cases.push_back ({ 2069, 11, 31, 9, 30, "2069/12/31 9:30" });   // the last
    for (const auto& c : cases)
    {
        const juce::Time time (c.year, c.month, c.day, c.hours, c.minutes, 0, 0, true);
        const auto listed = time.formatted ("%d %b '%y %H:%M");
        SCOPED_TRACE (listed);
        {
            ScopedLanguage language (grivo::lang::english);
            EXPECT_EQ (AmpLookAndFeel::fileDateText (listed), listed);
        }
        ScopedLanguage language (grivo::lang::japanese);
        const auto shown = AmpLookAndFeel::fileDateText (listed);
        const auto expected = c.japanese != nullptr
                                  ? juce::String (c.japanese)
                                  : juce::String (c.year) + "/" + juce::String (c.month + 1).paddedLeft ('0', 2) + "/"
                                        + juce::String (c.day) + " " + listed.fromLastOccurrenceOf (" ", false, false);
        // The hour as the list writes it (with or without its leading zero).
        EXPECT_EQ (shown.upToLastOccurrenceOf (" ", false, false), expected.upToLastOccurrenceOf (" ", false, false));
        EXPECT_EQ (shown.fromLastOccurrenceOf (" ", false, false).getIntValue() * 60
                       + shown.fromLastOccurrenceOf (":", false, false).getIntValue(),
                   c.hours * 60 + c.minutes);
        EXPECT_FALSE (shown.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'")) << shown;
    }
}

// The folder box's places on every system in the window's language: the
// names the framework gives on Linux ("Home folder", "Desktop"), on macOS
// and Windows ("Documents", "Music", "Pictures") and a Windows drive's kind;
// a drive's own label and the root stay as they are.
TEST_F (ChooserTest, ThePlacesOfEverySystemReadInTheWindowsLanguage)
{
    const struct { const char* listed; const char* japanese; } cases[] = {
        { "Home folder", "ホームフォルダ" },
        { "Desktop", "デスクトップ" },
        { "Documents", "ドキュメント" },
        { "Music", "ミュージック" },
        { "Pictures", "ピクチャ" },
        { "C:\\ [Hard Drive]", "C:\\ [ハードディスク]" },
        { "D:\\ [CD/DVD drive]", "D:\\ [CD/DVD ドライブ]" },
        { "E:\\ [Music]", "E:\\ [Music]" }, // a drive the player named
        { "/", "/" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listed);
        {
            ScopedLanguage language (grivo::lang::english);
            EXPECT_EQ (WindowFileChooser::placeName (juce::String::fromUTF8 (c.listed)), juce::String::fromUTF8 (c.listed));
        }
        ScopedLanguage language (grivo::lang::japanese);
        EXPECT_EQ (WindowFileChooser::placeName (juce::String::fromUTF8 (c.listed)), juce::String::fromUTF8 (c.japanese));
    }
}
} // namespace window_file_chooser_test
