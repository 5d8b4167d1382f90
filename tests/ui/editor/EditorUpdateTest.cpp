// The update check in the window: a known newer release offered as it opens,
// the banner's choices kept in Update.xml, the settings item and the About
// switch, and closing the window while the request is out.
#include "support/EditorFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"

#include "text/UiFont.h"
#include "update/UpdateCheck.h"

#include <cstdlib>

using grivo::test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;

namespace
{
// The update check is given this number as its clock, and checkedNow() writes the same number as
// lastCheck, so the last check counts as made this very moment.
constexpr juce::int64 fixedNow = 1765800000000;

// A test that needs a known state writes Update.xml first and then calls open(), since the window
// decides about the banner and the request as it opens. What the window saved afterwards is read
// back with attribute().
class EditorUpdateTest : public EditorTest
{
protected:
    // With GRIVO_NO_UPDATE_CHECK set, the window neither offers a release nor starts a request, so
    // it has to go before any open().
    void SetUp() override
    {
        EditorTest::SetUp();
        unsetenv ("GRIVO_NO_UPDATE_CHECK");
        grivo::updateseam::setClock ([] { return fixedNow; });
        // Nothing listens here: a check that starts by mistake asks no one.
        grivo::updateseam::setReleaseHost ("http://127.0.0.1:9");
    }

    // The variable belongs to the process and the clock and host are set through free functions,
    // so all three outlive this fixture. They are put back here, with the variable at "1" again,
    // so that tests run later in the same process start no check.
    void TearDown() override
    {
        EditorTest::TearDown();
        grivo::updateseam::setClock ({});
        grivo::updateseam::setReleaseHost ({});
        setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
    }

    static juce::File updateFile() { return dataFolder().getChildFile ("Update.xml"); }

    // Replaces the whole file, so nothing of an earlier write stays. The attributes go in as they
    // are: the caller writes name="value" pairs with spaces between them. A failed ASSERT leaves
    // this helper alone, and the test itself runs on.
    static void writeUpdate (const juce::String& attributes)
    {
        ASSERT_TRUE (updateFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Update " + attributes + "/>\r\n"));
    }

    // Parses the file afresh on each call, so it sees what has been saved since. A missing
    // attribute gives "" and a missing or unreadable file "(no file)", which keeps the two apart
    // in an expectation.
    static juce::String attribute (const char* name)
    {
        const auto xml = juce::parseXML (updateFile());
        return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("(no file)");
    }

    // The space at the end lets the next attribute be joined straight on.
    static juce::String checkedNow() { return "lastCheck=\"" + juce::String (fixedNow) + "\" "; }
};

TEST_F (EditorUpdateTest, KnownNewerReleaseIsOfferedAsTheWindowOpens)
{
    writeUpdate (checkedNow() + "latest=\"v1.10.0\"");
    auto& e = open();
    EXPECT_FALSE (e.updateCheck->isThreadRunning()) << "checked within the day";
    EXPECT_TRUE (e.updateBanner.isVisible());
    EXPECT_EQ (e.offeredVersion, "v1.10.0");
    EXPECT_EQ (e.updateBanner.version, "v1.10.0");
    EXPECT_EQ (e.updateBanner.getBounds(), juce::Rectangle<int> (230, 370, 640, 38));
    // Over the page: the banner's body is what the window shows there.
    const auto image = snapshot();
    // The probe lies 6 pixels inside the banner's left edge and 30 below its top.
    EXPECT_EQ (pixelAt (image, 236, 400), col::panel.brighter (0.08f));

    // At twice the size it keeps its design bounds.
    e.setSize (2200, 1080);
    EXPECT_EQ (e.updateBanner.getBounds(), juce::Rectangle<int> (230, 370, 640, 38));
    EXPECT_EQ (pixelAt (snapshot(), 236, 400), col::panel.brighter (0.08f));
}

TEST_F (EditorUpdateTest, NothingIsOfferedWhenSwitchedOffSkippedOrOlder)
{
    // Each row has one reason to stay silent: the check is off, the tag is the skipped one, the
    // tag is not newer, or the tag is no version. With v1.10.0 offered above and v1.9.0 refused
    // here, the parts must be compared as numbers: as plain text, "v1.10.0" sorts before "v1.9.0".
    for (auto attributes : { "enabled=\"0\" latest=\"v9.0.0\"", "latest=\"v1.10.0\" skip=\"v1.10.0\"", "latest=\"v1.9.0\"", "latest=\"release-2.0\"" })
    {
        SCOPED_TRACE (attributes);
        writeUpdate (checkedNow() + attributes);
        EXPECT_FALSE (open().updateBanner.isVisible());
        editor.reset();
    }
    setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
    // No lastCheck this time, so a request would be due, and the variable alone holds it back.
    writeUpdate ("latest=\"v9.0.0\"");
    auto& e = open();
    EXPECT_FALSE (e.updateBanner.isVisible());
    EXPECT_FALSE (e.updateCheck->isThreadRunning());
}

TEST_F (EditorUpdateTest, SkipKeepsEverythingElseAndANewerTagIsOfferedAgain)
{
    // enabled="1" is written out, though it is also the default, so that its survival can be seen
    // after the skip.
    writeUpdate ("enabled=\"1\" " + checkedNow() + "latest=\"v1.10.0\"");
    auto& e = open();
    ASSERT_TRUE (e.updateBanner.isVisible());
    e.updateBanner.skipButton.onClick();
    EXPECT_FALSE (e.updateBanner.isVisible());
    EXPECT_EQ (attribute ("skip"), "v1.10.0");
    EXPECT_EQ (attribute ("enabled"), "1");
    EXPECT_EQ (attribute ("lastCheck"), juce::String (fixedNow));
    EXPECT_EQ (attribute ("latest"), "v1.10.0");

    editor.reset();
    EXPECT_FALSE (open().updateBanner.isVisible()) << "a skipped tag is not offered again";
    editor.reset();

    // A skip holds back the one tag it names: v1.11.0 comes through although v1.10.0 is still
    // recorded.
    writeUpdate (checkedNow() + "latest=\"v1.11.0\" skip=\"v1.10.0\"");
    EXPECT_TRUE (open().updateBanner.isVisible()) << "a newer tag than the skipped one is";
    EXPECT_EQ (editor->offeredVersion, "v1.11.0");
}

TEST_F (EditorUpdateTest, DownloadOpensTheConfiguredPageThroughTheWindowsOpener)
{
    writeUpdate (checkedNow() + "latest=\"v2.0.0\"");
    auto& e = open();
    juce::StringArray opened;
    // Stands in for the system's browser and has to be set before the click. toString (true) keeps
    // the query part, so the whole address is compared.
    e.openUrl = [&opened] (const juce::URL& url) { opened.add (url.toString (true)); };
    e.updateBanner.downloadButton.onClick();
    EXPECT_EQ (opened, juce::StringArray (grivo::releasePage()));
    EXPECT_FALSE (e.updateBanner.isVisible());
    // Looked for in the raw text, because attribute() gives "" for an empty attribute as well as
    // for a missing one.
    EXPECT_FALSE (updateFile().loadFileAsString().contains ("skip"));

    // Later only hides.
    e.showUpdateBanner ("v2.0.0");
    e.updateBanner.laterButton.onClick();
    EXPECT_FALSE (e.updateBanner.isVisible());
    EXPECT_EQ (opened.size(), 1);
    EXPECT_EQ (attribute ("skip"), "");
}

TEST_F (EditorUpdateTest, SettingsItemAndAboutSwitchFlipTheCheckWithoutRunningIt)
{
    auto& e = open(); // no file: on, and due, but this window's check has started already
    // Builds the menu anew on each call, as a built item keeps the tick it was made with. The
    // search goes into submenus too. When nothing is found the item has id 0, which the ASSERT
    // below catches.
    auto settingsItem = [] (GrivoEditor& window) {
        auto menu = window.settingsMenu.build();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == 10)
                return it.getItem();
        return juce::PopupMenu::Item();
    };

    auto item = settingsItem (e);
    ASSERT_EQ (item.itemID, 10);
    EXPECT_EQ (item.text, "Check for updates");
    EXPECT_TRUE (item.isTicked);
    item.action();
    EXPECT_EQ (attribute ("enabled"), "0");
    item = settingsItem (e);
    EXPECT_FALSE (item.isTicked);
    item.action();
    EXPECT_EQ (attribute ("enabled"), "1") << "twice returns it to where it was";

    EXPECT_TRUE (e.aboutBox.message().contains ("It is on."));
    // Answer 2 is the switch: the first flips on to off, the second back again, and the message
    // follows each time.
    e.aboutBox.answer (2);
    EXPECT_EQ (attribute ("enabled"), "0");
    EXPECT_TRUE (e.aboutBox.message().contains ("It is off."));
    e.aboutBox.answer (2);
    EXPECT_EQ (attribute ("enabled"), "1");

    // Switching on in a window opened with the check off starts nothing.
    editor.reset();
    writeUpdate ("enabled=\"0\"");
    auto& off = open();
    EXPECT_FALSE (off.updateCheck->isThreadRunning());
    item = settingsItem (off);
    EXPECT_FALSE (item.isTicked);
    item.action();
    EXPECT_EQ (attribute ("enabled"), "1");
    EXPECT_FALSE (off.updateCheck->isThreadRunning());
}

TEST_F (EditorUpdateTest, ReleaseFoundByTheRequestIsOfferedAndDroppedOnceTheWindowIsGone)
{
    LoopbackHttpServer server ([] (const auto&) { return Response::json (200, R"({"tag_name":"v2.0.0"})"); });
    // Set before open(), which is what starts the request.
    grivo::updateseam::setReleaseHost (server.address());

    auto& e = open();
    ASSERT_TRUE (e.updateCheck->isThreadRunning());
    EXPECT_FALSE (e.updateBanner.isVisible());
    // Wakes the thread if it is waiting, so the test need not sit out a delay.
    e.updateCheck->notify();
    ASSERT_TRUE (e.updateCheck->waitForThreadToExit (15000));
    // The thread's end is not enough: its result reaches the window through the message loop,
    // which has to run first.
    testsupport::pump (50);
    EXPECT_TRUE (e.updateBanner.isVisible());
    EXPECT_EQ (e.offeredVersion, "v2.0.0");
    editor.reset();

    // Found while the window was open, delivered after it closed.
    updateFile().deleteFile();
    // Without a file the check is on and due, so this window asks again.
    auto& again = open();
    again.updateCheck->notify();
    ASSERT_TRUE (again.updateCheck->waitForThreadToExit (15000));
    editor.reset();
    // The result is delivered now, with no window left to take it. The tag is still in the file,
    // where the next window finds it.
    testsupport::pump (50);
    EXPECT_EQ (attribute ("latest"), "v2.0.0");
}

TEST_F (EditorUpdateTest, ClosingTheWindowWhileTheServerStallsReturnsPromptly)
{
    // Collects what JUCE logs while the window closes, so that a thread ended by force is noticed
    // whatever the time taken.
    struct LogRecorder : juce::Logger
    {
        void logMessage (const juce::String& m) override { text << m << "\n"; }
        juce::String text;
    } log;
    juce::Logger::setCurrentLogger (&log);

    LoopbackHttpServer server ([] (const auto&) { return Response::stalled(); });
    grivo::updateseam::setReleaseHost (server.address());
    auto& e = open();
    e.updateCheck->notify();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    // The request has arrived; the pause lets the thread settle into waiting for the answer, so
    // the close meets it there.
    juce::Thread::sleep (200);

    // Closed at once, not after the framework's kill of the thread at 6 s:
    // half of that is far above what a busy machine makes of a thread's end.
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - t0;
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_LT (took, 3000.0);
    EXPECT_FALSE (log.text.contains ("killing thread")) << log.text;
    // A check cut short records nothing, so it is still due when the next window opens.
    EXPECT_FALSE (updateFile().exists());
}
} // namespace
