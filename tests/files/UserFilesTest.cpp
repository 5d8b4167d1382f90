#include "files/UserFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
std::string repeatText (const std::string& part, int times)
{
    std::string text;
    text.reserve (part.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

std::string nested (int levels) { return repeatText ("<a>", levels) + repeatText ("</a>", levels); }
} // namespace

// What may reach the framework's XML reader: well-formed UTF-8 in the plain
// form the framework writes, nesting at most maxXmlDepth levels.
TEST (ReadableXml, OnlyTextTheFrameworksReaderFinishesOnPasses)
{
    const std::pair<const char*, std::string> accepted[] = {
        { "what the framework writes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Grivo layout=\"8\">\r\n  <PARAM id=\"gate\" value=\"-40\"/>\r\n</Grivo>\r\n" },
        { "no declaration", "<Grivo/>" },
        { "byte-order mark and blanks first", "\xEF\xBB\xBF \n<?xml version=\"1.0\"?><Grivo/>" },
        { "a comment before text", "<Grivo><!-- note -->text</Grivo>" },
        { "an instruction after the end of the text", std::string ("<Grivo/>\0<?x?>y", 15) },
        { "not xml at all", "garbage" },
        { "the deepest nesting", nested (grivo::maxXmlDepth) },
        { "escapes the framework writes", "<a v=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x1F3B8;\" w='it&apos;s'>&#13;&AMP;<![CDATA[<b><b>]]></a>" },
        { "blanks around the parts of a tag", "<a\r\n  v = \"1\"\tw='<'  ><b /></a >" },
        { "anything after the first element", "<a/><b><c>&unknown;" },
    };
    for (const auto& [name, text] : accepted)
        EXPECT_TRUE (grivo::isReadableXml (text.data(), text.size())) << name;

    const std::pair<const char*, std::string> refused[] = {
        { "an instruction before text", "<Grivo><?x?>text</Grivo>" },
        { "an empty instruction before text", "<r h=\"\"><?\?>\x0e" },
        { "an instruction after the declaration", "<?xml version=\"1.0\"?><?x?><Grivo/>" },
        { "a declaration not closed", "<?xml version=\"1.0\" <Grivo/>" },
        { "a sequence cut short", "<Grivo name=\"\xC3\"/>" },
        { "one level too deep", nested (grivo::maxXmlDepth + 1) },
        { "too deep below a sibling", "<r><a/>" + nested (grivo::maxXmlDepth) + "</r>" },
        { "too deep, never closed", nested (grivo::maxXmlDepth + 1).substr (0, 3 * (size_t) (grivo::maxXmlDepth + 1)) },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>" },
        { "an entity the reader reads as elements", "<r>&<a><a><a>;</r>" },
        { "an unknown entity in a value", "<r v=\"&e;\"/>" },
        { "a reference that swallows the next character", "<r>&#x<a>;</r>" },
        { "a reference to no character", "<r>&#0;&#xD800;</r>" },
        { "a reference too long", "<r>&#0000000000065;</r>" },
        { "a tag the reader gives up on", "<r><a ?>\"</r>" + nested (100) + "\"</r>" },
        { "a value without quotes", "<r v=1/>" },
        { "a value not closed", "<r v=\"1/>" },
        { "a gap before the name", "< r/>" },
        { "a name beyond ASCII", "<r\xC3\xA9/>" },
        { "a close before any element", "</r><r/>" },
        { "a comment not closed", "<r><!-- </r>" },
        { "character data not closed", "<r><![CDATA[</r>" },
        { "character data outside the element", "<![CDATA[x]]><r/>" },
        { "an element not closed", "<r><a></a>" },
    };
    for (const auto& [name, text] : refused)
        EXPECT_FALSE (grivo::isReadableXml (text.data(), text.size())) << name;
}

// The framework's reader overflows its stack at about 36,000 levels and is
// quadratic below that: such texts never reach it.
TEST (ReadableXml, DeepNestingIsRefusedInOnePassWithoutRecursion)
{
    const struct { const char* name; std::string text; } cases[] = {
        { "a host state's 100,000 empty elements", "<Grivo layout=\"8\">" + nested (100000) + "</Grivo>" },
        { "a settings file of 50,000 levels", "<?xml version=\"1.0\"?>\n" + nested (50000) },
        { "a million levels never closed", repeatText ("<a>", 1000000) },
    };
    for (const auto& c : cases)
    {
        const auto& text = c.text;
        EXPECT_FALSE (grivo::isReadableXml (text.data(), text.size())) << c.name;
        EXPECT_EQ (grivo::parseUserXml (text.data(), text.size()), nullptr) << c.name;
    }
}

#if ! JUCE_WINDOWS
namespace
{
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("grivo-user-files-" + juce::String (getpid()));
    folder.createDirectory();
    return folder;
}
} // namespace

// Only regular files are read, whole and up to the cap; a pipe or a device
// (also behind a link) is refused at once, without blocking or growing.
TEST (UserFile, ReadsRegularFilesUpToTheCapAndRefusesPipesAndDevices)
{
    const auto folder = scratchFolder();
    const auto plain = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("Lead 1"));
    const auto empty = folder.getChildFile ("empty.txt");
    ASSERT_TRUE (empty.replaceWithText (""));
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeros = folder.getChildFile ("zeros");
    ASSERT_EQ (symlink ("/dev/zero", zeros.getFullPathName().toRawUTF8()), 0);
    const auto linked = folder.getChildFile ("linked.txt");
    ASSERT_EQ (symlink (plain.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);

    const struct { const char* name; juce::File file; juce::int64 cap; bool read; std::string bytes; } cases[] = {
        { "a regular file", plain, 100, true, "Lead 1" },
        { "exactly at the cap", plain, 6, true, "Lead 1" },
        { "one byte over the cap", plain, 5, false, "" },
        { "an empty file", empty, 100, true, "" },
        { "a link to a regular file", linked, 100, true, "Lead 1" },
        { "a pipe", pipe, 100, false, "" },
        { "a link to a device", zeros, 1 << 20, false, "" },
        { "a device", juce::File ("/dev/zero"), 1 << 20, false, "" },
        { "a folder", folder, 100, false, "" },
        { "nothing", folder.getChildFile ("missing"), 100, false, "" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock out ("x", 1);
        EXPECT_EQ (grivo::readUserFile (c.file, c.cap, out), c.read) << c.name;
        EXPECT_EQ (out.toString().toStdString(), c.bytes) << c.name;
    }
    EXPECT_EQ (grivo::readUserFileAsText (pipe, 100), "");
    EXPECT_EQ (grivo::readUserXmlFile (pipe), nullptr);
    folder.deleteRecursively();
}

namespace
{
// What the thread is asleep in, as the kernel says ("wait_for_partner" for an
// open of a pipe that waits for the other end); empty or "0" where the system
// does not say.
std::string sleepingIn (pid_t thread)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/wchan", (int) thread);
    std::string text;
    if (auto* f = std::fopen (path, "r"))
    {
        char buffer[128];
        const auto n = std::fread (buffer, 1, sizeof (buffer), f);
        text.assign (buffer, n);
        std::fclose (f);
    }
    return text;
}
} // namespace

// A pipe renamed onto the path between a check of the path and the opening of
// the file used to block the reader in its open call for good. The file is
// opened without blocking and the opened file is what gets checked. Whether
// the reader blocked is read from the kernel (the reader asleep in a pipe's
// open), not from a deadline that a loaded machine could miss.
TEST (UserFile, APipeSwappedOntoThePathNeverBlocksTheReader)
{
    const auto folder = scratchFolder();
    const auto path = folder.getChildFile ("Settings.xml");
    const auto pipe = folder.getChildFile ("pipe");
    const auto nextPipe = folder.getChildFile ("next-pipe");
    const auto nextFile = folder.getChildFile ("next-file");
    const auto file = folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("<GrivoSettings quality=\"1\"/>"));
    ASSERT_TRUE (file.copyFileTo (path));
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    std::atomic<bool> stop { false };
    std::thread swapper ([&]
    {
        while (! stop.load())
        {
            // Always the same pipe, so that a blocked reader can be let go.
            link (pipe.getFullPathName().toRawUTF8(), nextPipe.getFullPathName().toRawUTF8());
            std::rename (nextPipe.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
            link (file.getFullPathName().toRawUTF8(), nextFile.getFullPathName().toRawUTF8());
            std::rename (nextFile.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
        }
    });

    constexpr int total = 20000;
    std::atomic<pid_t> readerThread { 0 };
    std::atomic<int> reads { 0 }, documents { 0 };
    std::thread reader ([&]
    {
        readerThread = (pid_t) ::syscall (SYS_gettid);
        for (int i = 0; i < total; ++i, ++reads)
            if (auto xml = grivo::readUserXmlFile (path))
                documents += xml->getIntAttribute ("quality") == 1 ? 1 : 0;
    });
    while (readerThread.load() == 0)
        std::this_thread::yield();

    // Where the kernel does not say what a thread sleeps in, only a reader
    // that makes no progress at all for minutes counts as blocked.
    bool blocked = false;
    int lastReads = -1;
    auto lastProgress = std::chrono::steady_clock::now();
    while (reads.load() < total && ! blocked)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (sleepingIn (readerThread.load()).find ("wait_for_partner") != std::string::npos)
            blocked = true;
        else if (reads.load() != lastReads)
            lastReads = reads.load(), lastProgress = std::chrono::steady_clock::now();
        else
            blocked = std::chrono::steady_clock::now() - lastProgress > std::chrono::minutes (5);
    }
    const int readsWhenBlocked = reads.load();
    stop = true;
    swapper.join();
    // A reader stuck in open on a pipe is let go by a writer that opens and
    // closes the pipe, so that the test can end and report.
    while (reads.load() < total)
    {
        const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    reader.join();

    EXPECT_FALSE (blocked) << "the reader blocked in opening a pipe after " << readsWhenBlocked << " reads";
    EXPECT_GT (documents.load(), 0);
    folder.deleteRecursively();
}
#endif

// Elements of at most maxXmlAttributes attributes pass; one more is refused
// before the framework's reader (which copies and searches attribute lists
// from the front) sees it.
TEST (ReadableXml, ElementsOfMoreAttributesThanTheBoundAreRefused)
{
    auto element = [] (int attributes, bool nested)
    {
        std::string text = nested ? "<r><a" : "<a";
        for (int i = 0; i < attributes; ++i)
            text += " v" + std::to_string (i) + "='1'";
        return text + (nested ? "/></r>" : "/>");
    };
    for (const bool nested : { false, true })
    {
        const auto edge = element (grivo::maxXmlAttributes, nested), past = element (grivo::maxXmlAttributes + 1, nested);
        EXPECT_TRUE (grivo::isReadableXml (edge.data(), edge.size())) << nested;
        EXPECT_FALSE (grivo::isReadableXml (past.data(), past.size())) << nested;
    }
}

// The framework's reader copies a text once per reference in it, so a long
// text of references is quadratic to read (a 5.7 MB escaped value held up
// the standalone's start for good). References times length, summed over the
// texts, may reach the bound; one reference more is refused, in a value or in
// an element's text, alone or spread over several texts.
TEST (ReadableXml, TextsWhoseReferencesWouldCostTheReaderTooMuchAreRefused)
{
    // k texts of n "&amp;" (5 bytes each) cost 5 k n^2: the most that passes.
    const auto most = [] (int texts)
    {
        int n = 1;
        while (5 * texts * juce::int64 (n + 1) * (n + 1) <= grivo::maxXmlReferenceWork)
            ++n;
        return n;
    };
    const int n = most (1), quarter = most (4);
    const auto inValue = [] (int refs) { return "<a v='" + repeatText ("&amp;", refs) + "'/>"; };
    const auto inText = [] (int refs) { return "<a>" + repeatText ("&amp;", refs) + "</a>"; };
    const auto spread = [] (int refs)
    {
        const auto t = repeatText ("&amp;", refs);
        return "<r><a v='" + t + "'/>" + t + "<b>" + t + "</b><c w=\"" + t + "\"/></r>";
    };
    const struct { const char* name; std::string edge, past; } cases[] = {
        { "a value", inValue (n), inValue (n + 1) },
        { "a text", inText (n), inText (n + 1) },
        { "four texts", spread (quarter), spread (quarter + 1) },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (grivo::isReadableXml (c.edge.data(), c.edge.size())) << c.name;
        EXPECT_FALSE (grivo::isReadableXml (c.past.data(), c.past.size())) << c.name;
    }
    // Long texts with few references, like a base64 block beside a name, pass.
    const auto plain = "<a name='Tom &amp; Jerry' data='" + std::string (16 << 20, 'A') + "'>" + std::string (1 << 20, 'x') + "&lt;</a>";
    EXPECT_TRUE (grivo::isReadableXml (plain.data(), plain.size()));
}

// The standalone application's properties file, which the framework reads
// with no guard (and its audio set-up value once more): a deep one crashed
// every start.
TEST (UserFile, TheStandaloneSettingsAreCheckedBeforeTheFrameworkReadsThem)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("standalone");
    folder.createDirectory();
    auto escapedNesting = [] (int levels) { return repeatText ("&lt;a&gt;", levels) + repeatText ("&lt;/a&gt;", levels); };
    auto values = [] (int count)
    {
        std::string text = "<PROPERTIES>";
        for (int i = 0; i < count; ++i)
            text += "<VALUE name=\"v" + std::to_string (i) + "\" val=\"1\"/>";
        return text + "</PROPERTIES>";
    };
    const struct { const char* name; std::string text; bool readable; } cases[] = {
        { "what the framework writes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
                                       "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw\"/>\n  </VALUE>\n"
                                       "  <VALUE name=\"filterState\" val=\"2.AB\"/>\n</PROPERTIES>\n", true },
        { "an audio set-up value nested to the bound", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + escapedNesting (grivo::maxXmlDepth) + "\"/></PROPERTIES>", true },
        { "an audio set-up value one level deeper", "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + escapedNesting (grivo::maxXmlDepth + 1) + "\"/></PROPERTIES>", false },
        { "nesting one level past the bound", "<PROPERTIES>" + nested (grivo::maxXmlDepth) + "</PROPERTIES>", false },
        { "values up to the bound", values (grivo::maxStandaloneSettingsValues), true },
        { "one value more", values (grivo::maxStandaloneSettingsValues + 1), false },
        { "the framework's binary form", std::string ("PROP\x01\x00\x00\x00", 8), false },
        { "text without an element", "garbage", false },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("GRIVO.settings");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        EXPECT_EQ (grivo::isReadableStandaloneSettings (file), c.readable) << c.name;
    }
    EXPECT_TRUE (grivo::isReadableStandaloneSettings (folder.getChildFile ("absent.settings")));
}
