// The update check against a release server of the test's own on 127.0.0.1:
// what is written to Update.xml and what is offered, the request itself,
// redirects, a stalled server, the once-a-day rule and the change rule.
#include "update/UpdateCheck.h"

#include "support/FullDisk.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <iostream>
#include <cstdlib>
#include <optional>

using grivo::UpdateCheck;
using grivo::test::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;

namespace
{
constexpr juce::int64 fixedNow = 1765800000000; // a moment in December 2025
constexpr const char* path = "/repos/quillmere/GRIVO/releases/latest";

// Records what the framework logs, to see a forced thread kill.
struct LogRecorder : juce::Logger
{
    LogRecorder() { juce::Logger::setCurrentLogger (this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        text << message << "\n";
    }
    juce::String all() const
    {
        const juce::ScopedLock sl (lock);
        return text;
    }
    juce::CriticalSection lock;
    juce::String text;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv ("GRIVO_NO_UPDATE_CHECK");
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("grivo-update", "");
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("Update.xml");
        grivo::updateseam::setClock ([] { return fixedNow; });
    }

    void TearDown() override
    {
        grivo::updateseam::setClock ({});
        grivo::updateseam::setReleaseHost ({});
        setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
        folder.deleteRecursively();
    }

    void writeFile (const juce::String& attributes)
    {
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Update " + attributes + "/>\r\n"));
    }

    std::unique_ptr<juce::XmlElement> readFile() const { return juce::parseXML (file); }

    // Starts a checker whose request goes to the server, cuts its first
    // wait short and lets it finish; the tags it offered, in order.
    juce::StringArray runAgainst (const LoopbackHttpServer& server)
    {
        grivo::updateseam::setReleaseHost (server.address());
        auto offered = std::make_shared<juce::StringArray>();
        UpdateCheck check (file);
        check.start ("1.9.0", [offered] (juce::String tag) { offered->add (tag); });
        EXPECT_TRUE (check.isThreadRunning());
        check.notify();
        EXPECT_TRUE (check.waitForThreadToExit (15000));
        testsupport::pump (50);
        return *offered;
    }

    juce::File folder, file;
};

//==============================================================================
TEST (UpdateVersionOrder, IsNewerTable)
{
    struct Case
    {
        const char* latest;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        // Not newer than the running version.
        { "1.9", "1.9.0", false },
        { "1.9.0", "1.9.0", false },
        { "v1.9.0", "1.9.0", false },
        { "1.9.0-rc1", "1.9.0", false },
        { "1.8.99", "1.9.0", false },
        // Newer.
        { "1.9.1", "1.9.0", true },
        { "V2", "1.9.0", true },
        { "2.0.0-beta", "1.9.0", true },
        { "1.10", "1.9.0", true },
        { "  v1.10.0 ", "1.9.0", true },
        { "vV2.0", "1.9.0", true },
        // Never a version: the first part is not a number.
        { "release-2.0", "1.9.0", false },
        { "", "1.9.0", false },
        { "v", "1.9.0", false },
        { ".2.0", "1.9.0", false },
        { "+2.0", "1.9.0", false },
        { "2.0", "", false },
        { "2.0", "release", false },
        // A part that is not a number counts as 0: 1.x.5 is (1, 0, 5).
        { "1.x.5", "1.0.4", true },
        { "1.x.5", "1.0.5", false },
        { "1..5", "1.0.4", true },
        { "1.9.0.7", "1.9.0", false },
        // Numbers past the int range are held at its top, never wrapped
        // round to a small or negative number.
        { "4294967297", "1.9.0", true },
        { "1.9.4294967296", "1.9.0", true },
        { "99999999999999999999999", "1.9.0", true },
        { "2.0.0", "99999999999999999999999", false },
        { "2147483647", "99999999999", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheck::isNewer (c.latest, c.current), c.newer) << c.latest << " against " << c.current;
}

TEST (UpdateReleaseTag, OnlyTheTopLevelTagNameCounts)
{
    struct Case
    {
        std::string body;
        const char* tag;
    };
    const Case cases[] = {
        { R"({"tag_name":"v2.0.0","html_url":"https://example.invalid/x"})", "v2.0.0" },
        { R"({"name":"x","tag_name":"v1.10.0","assets":[{"tag_name":"v9"}]})", "v1.10.0" },
        { R"({"tag_name":2})", "2" },
        { R"({"tag_name":""})", "" },
        { R"({})", "" },
        { R"({"tag_name":null})", "" },
        { R"({"tag_name":true})", "" },
        { R"({"tag_name":{"a":"v2"}})", "" },
        { R"({"tag_name":["v2"]})", "" },
        { R"({"release":{"tag_name":"v2"}})", "" },
        { R"([{"tag_name":"v2"}])", "" },
        { R"("v2")", "" },
        { R"({"tag_name":"v2")", "" }, // cut short
        { "<html>rate limited</html>", "" },
        { "", "" },
        { "{\"tag_name\":\"v2\xff\"}", "" }, // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ (grivo::releaseTagOf (c.body), juce::String (c.tag)) << c.body;

    // Nesting deeper than any stack would allow for a recursive reader.
    const std::string deep = R"({"x":)" + std::string (200000, '[') + std::string (200000, ']') + R"(,"tag_name":"v3"})";
    EXPECT_EQ (grivo::releaseTagOf (deep), "v3");
}

//==============================================================================
// What start does before any request: the switch, the variable, the stored
// tags and the once-a-day rule.
TEST_F (UpdateCheckTest, StartOffersStoredTagsAndStartsOnlyWhenDue)
{
    // Nothing listens at the server's address once it is gone; a checker
    // that started is stopped in its first wait anyway.
    struct Case
    {
        const char* name;
        std::optional<juce::String> attributes; // none: no file
        const char* noCheckVariable;
        const char* offered;
        bool requestStarts;
    };
    const juce::String dayAgo (fixedNow - UpdateCheck::checkIntervalMs);
    const juce::String moreThanDayAgo (fixedNow - UpdateCheck::checkIntervalMs - 1);
    const Case cases[] = {
        { "no file", std::nullopt, nullptr, "", true },
        { "unparsable file", juce::String ("x=\"1"), nullptr, "", true },
        { "stored newer tag", juce::String ("latest=\"v1.10.0\""), nullptr, "v1.10.0", true },
        { "stored tag skipped", juce::String ("latest=\"v1.10.0\" skip=\"v1.10.0\""), nullptr, "", true },
        { "stored tag older", juce::String ("latest=\"v1.8.0\""), nullptr, "", true },
        { "stored malformed tag", juce::String ("latest=\"release-2.0\""), nullptr, "", true },
        { "skip of another tag", juce::String ("latest=\"v2.1\" skip=\"v2.0\""), nullptr, "v2.1", true },
        { "switched off", juce::String ("enabled=\"0\" latest=\"v9.0.0\""), nullptr, "", false },
        { "switched off by 'no'", juce::String ("enabled=\"no\" latest=\"v9.0.0\""), nullptr, "", false },
        { "switched on by ' yes'", juce::String ("enabled=\" yes\" latest=\"v9.0.0\""), nullptr, "v9.0.0", true },
        { "variable set", juce::String ("latest=\"v9.0.0\""), "1", "", false },
        { "variable empty", juce::String ("latest=\"v9.0.0\""), "", "v9.0.0", true },
        { "checked a day ago", "lastCheck=\"" + dayAgo + "\"", nullptr, "", false },
        { "checked a day and 1 ms ago", "lastCheck=\"" + moreThanDayAgo + "\"", nullptr, "", true },
        { "checked as a decimal", "lastCheck=\"" + dayAgo + ".9\"", nullptr, "", false },
        { "checked in the future", "lastCheck=\"" + juce::String (fixedNow + 1000) + "\"", nullptr, "", false },
        { "check time unreadable", juce::String ("lastCheck=\"soon\""), nullptr, "", true },
        { "check time huge", juce::String ("lastCheck=\"-1e300\""), nullptr, "", true },
    };

    LoopbackHttpServer server ([] (const auto&) { return Response::json (500, "{}"); });
    grivo::updateseam::setReleaseHost (server.address());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        if (c.attributes)
            writeFile (*c.attributes);
        if (c.noCheckVariable != nullptr)
            setenv ("GRIVO_NO_UPDATE_CHECK", c.noCheckVariable, 1);
        else
            unsetenv ("GRIVO_NO_UPDATE_CHECK");
        const auto before = file.loadFileAsString();

        juce::StringArray offered;
        {
            UpdateCheck check (file);
            check.start ("1.9.0", [&offered] (juce::String tag) { offered.add (tag); });
            // Offered at once, on the calling (message) thread.
            EXPECT_EQ (offered.joinIntoString (","), juce::String (c.offered));
            EXPECT_EQ (check.isThreadRunning(), c.requestStarts);
        }
        EXPECT_EQ (file.loadFileAsString(), before) << "start writes nothing";
        unsetenv ("GRIVO_NO_UPDATE_CHECK");
    }
    testsupport::pump (20);
    EXPECT_TRUE (server.requests().empty()) << "every checker was stopped in its first wait";
}

TEST_F (UpdateCheckTest, StopDuringTheFirstWaitReturnsAtOnceWithoutARequest)
{
    LoopbackHttpServer server ([] (const auto&) { return Response::json (200, R"({"tag_name":"v2.0.0"})"); });
    grivo::updateseam::setReleaseHost (server.address());

    auto check = std::make_unique<UpdateCheck> (file);
    check->start ("1.9.0", [] (juce::String) {});
    ASSERT_TRUE (check->isThreadRunning());
    juce::Thread::sleep (50); // well inside the 3 s wait
    // At once rather than after the wait: half of it is far above what a
    // machine busy with other work makes of a thread's wake-up and end.
    const auto t0 = juce::Time::getMillisecondCounter();
    check.reset();
    const auto took = juce::Time::getMillisecondCounter() - t0;
    EXPECT_LT (took, (juce::uint32) UpdateCheck::firstWaitMs / 2);
    EXPECT_FALSE (server.waitForRequests (1, 200));
    EXPECT_FALSE (file.exists());
}

TEST_F (UpdateCheckTest, SwitchWritesOnlyEnabled)
{
    writeFile ("lastCheck=\"123\" latest=\"v2.0\" skip=\"v1.9.5\" other=\"kept\"");
    UpdateCheck check (file);
    EXPECT_TRUE (check.isEnabled());
    check.setEnabled (false);
    EXPECT_FALSE (check.isEnabled());
    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("lastCheck"), "123");
    EXPECT_EQ (xml->getStringAttribute ("latest"), "v2.0");
    EXPECT_EQ (xml->getStringAttribute ("skip"), "v1.9.5");
    EXPECT_EQ (xml->getStringAttribute ("other"), "kept");
    check.setEnabled (true);
    EXPECT_EQ (readFile()->getStringAttribute ("enabled"), "1");

    // A file with another root is used as it is.
    ASSERT_TRUE (file.replaceWithText ("<Other a=\"b\"/>"));
    check.setEnabled (false);
    xml = readFile();
    EXPECT_TRUE (xml->hasTagName ("Other"));
    EXPECT_EQ (xml->getStringAttribute ("a"), "b");
    EXPECT_FALSE (check.isEnabled());

    // An unreadable file counts as on and is replaced by a new element.
    ASSERT_TRUE (file.replaceWithText ("<<Update enabled=\"0\"/>"));
    EXPECT_TRUE (check.isEnabled());
    check.setEnabled (false);
    xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Update"));
    EXPECT_FALSE (check.isEnabled());
}

// Both writers of the file on a full disk: the switch, and the check's thread
// storing what it found. The old file stays whole.
TEST_F (UpdateCheckTest, AFullDiskKeepsTheOldFile)
{
    LoopbackHttpServer server ([] (const auto&) { return Response::json (200, R"({"tag_name":"v2.0.0"})"); });
    const struct
    {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        { "switched off", [&] { UpdateCheck (file).setEnabled (false); } },
        { "a newer release stored", [&] { runAgainst (server); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (grivo::test::keepsTheOldFile (file, "<Update enabled=\"1\" lastCheck=\"5\" latest=\"v1.0.0\"/>", c.write));
    }
}

//==============================================================================
TEST_F (UpdateCheckTest, NewerReleaseIsStoredAndOfferedOnTheMessageThread)
{
    writeFile ("enabled=\"1\" skip=\"v1.9.5\" lastCheck=\"5\" other=\"kept\"");
    std::atomic<bool> offeredOnMessageThread { false };
    LoopbackHttpServer server ([] (const auto&) { return Response::json (200, R"({"tag_name":"v2.0.0","html_url":"https://elsewhere.invalid"})"); });
    grivo::updateseam::setReleaseHost (server.address());

    juce::StringArray offered;
    {
        UpdateCheck check (file);
        check.start ("1.9.0", [&] (juce::String tag) {
            offered.add (tag);
            offeredOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        check.notify();
        ASSERT_TRUE (check.waitForThreadToExit (15000));
        EXPECT_TRUE (offered.isEmpty()) << "delivered through the message loop";
        testsupport::pump (50);
    }
    EXPECT_EQ (offered, juce::StringArray ("v2.0.0"));
    EXPECT_TRUE (offeredOnMessageThread);

    auto xml = readFile();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("latest"), "v2.0.0");
    EXPECT_EQ (xml->getStringAttribute ("lastCheck"), juce::String (fixedNow));
    EXPECT_EQ (xml->getStringAttribute ("skip"), "v1.9.5");
    EXPECT_EQ (xml->getStringAttribute ("enabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("other"), "kept");

    // One plain GET of the release path with the two fixed headers, and
    // nothing about the user.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, path);
    EXPECT_EQ (requests[0].header ("User-Agent"), "GRIVO-update-check");
    EXPECT_EQ (requests[0].countOf ("User-Agent"), 1);
    EXPECT_EQ (requests[0].header ("Accept"), "application/vnd.github+json");
    EXPECT_EQ (requests[0].countOf ("Accept"), 1);
    EXPECT_EQ (requests[0].bodyBytes, 0);
    EXPECT_EQ (requests[0].countOf ("Cookie"), 0);
    EXPECT_EQ (requests[0].countOf ("Authorization"), 0);

    // The next start within the day asks nothing and offers the stored tag.
    grivo::updateseam::setClock ([] { return fixedNow + UpdateCheck::checkIntervalMs; });
    offered.clear();
    UpdateCheck again (file);
    again.start ("1.9.0", [&] (juce::String tag) { offered.add (tag); });
    EXPECT_FALSE (again.isThreadRunning());
    EXPECT_EQ (offered, juce::StringArray ("v2.0.0"));
}

TEST_F (UpdateCheckTest, NewTagIsStoredButNotOfferedWhenSkippedOrNotNewer)
{
    for (auto [tag, skip] : { std::pair<const char*, const char*> { "v2.0.0", "v2.0.0" }, { "v1.9.0", "" }, { "release-3", "" } })
    {
        SCOPED_TRACE (tag);
        writeFile (juce::String ("skip=\"") + skip + "\"");
        LoopbackHttpServer server ([t = std::string (tag)] (const auto&) { return Response::json (200, "{\"tag_name\":\"" + t + "\"}"); });
        EXPECT_TRUE (runAgainst (server).isEmpty());
        EXPECT_EQ (readFile()->getStringAttribute ("latest"), tag);
        EXPECT_EQ (readFile()->getStringAttribute ("skip"), skip);
    }
}

TEST_F (UpdateCheckTest, AnythingButATagFromStatus200LeavesTheFileUntouched)
{
    const std::string good = R"({"tag_name":"v2.0.0"})";
    // Redirects lead to web addresses only: a local file with a newer tag is
    // not read.
    const auto local = folder.getChildFile ("release.json");
    ASSERT_TRUE (local.replaceWithText (good));
    struct Case
    {
        const char* name;
        Response response;
    };
    const Case cases[] = {
        { "redirect to a local file", Response::redirect ("file://" + local.getFullPathName()) },
        { "304", Response::json (304, good) },
        { "403", Response::json (403, good) },
        { "404", Response::json (404, good) },
        { "500", Response::json (500, good) },
        { "not JSON", Response::json (200, "<html>v2.0.0</html>") },
        { "empty object", Response::json (200, "{}") },
        { "empty tag", Response::json (200, R"({"tag_name":""})") },
        { "empty body", Response::json (200, "") },
        { "over the size cap", Response::json (200, R"({"tag_name":"v2.0.0","pad":")" + std::string (UpdateCheck::maxResponseBytes, 'x') + "\"}") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile ("enabled=\"1\" latest=\"v1.9.0\" lastCheck=\"7\"");
        const auto before = file.loadFileAsString();
        LoopbackHttpServer server ([&c] (const auto&) { return c.response; });
        EXPECT_TRUE (runAgainst (server).isEmpty());
        EXPECT_EQ (server.requests().size(), 1u);
        EXPECT_EQ (file.loadFileAsString(), before);
    }

    // Nothing listening at all.
    const auto before = file.loadFileAsString();
    juce::String closedAddress;
    {
        LoopbackHttpServer gone ([] (const auto&) { return Response::json (200, "{}"); });
        closedAddress = gone.address();
    }
    grivo::updateseam::setReleaseHost (closedAddress);
    {
        UpdateCheck check (file);
        check.start ("1.9.0", [] (juce::String) {});
        check.notify();
        EXPECT_TRUE (check.waitForThreadToExit (15000));
    }
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (UpdateCheckTest, FollowsFiveRedirectsButNotSix)
{
    for (int hops : { 5, 6 })
    {
        SCOPED_TRACE (hops);
        file.deleteFile();
        LoopbackHttpServer server ([hops] (const LoopbackHttpServer::Request& r) {
            const int hop = r.path == path ? 0 : r.path.fromLastOccurrenceOf ("/", false, false).getIntValue();
            if (hop < hops)
                return Response::redirect ("/hop/" + juce::String (hop + 1));
            return Response::json (200, R"({"tag_name":"v2.0.0"})");
        });
        const auto offered = runAgainst (server);
        const auto requests = server.requests();
        ASSERT_FALSE (requests.empty());
        EXPECT_EQ (requests[0].path, path);
        for (auto& r : requests)
            EXPECT_EQ (r.header ("User-Agent"), "GRIVO-update-check") << r.path;
        if (hops == 5)
        {
            EXPECT_EQ (requests.size(), 6u);
            EXPECT_EQ (offered, juce::StringArray ("v2.0.0"));
            EXPECT_EQ (readFile()->getStringAttribute ("latest"), "v2.0.0");
        }
        else
        {
            EXPECT_EQ (requests.size(), 6u) << "the sixth redirect is not followed";
            EXPECT_TRUE (offered.isEmpty());
            EXPECT_FALSE (file.exists());
        }
    }
}

// Certificates are checked: a TLS server on 127.0.0.1 whose certificate no
// trusted authority signed is refused before any answer is read, even
// though it would hand out a newer tag. (The framework's clients leave the
// platform's verification on; nothing here may turn it off.)
TEST_F (UpdateCheckTest, UntrustedCertificateIsRefused)
{
    const auto tls = folder.getChildFile ("tls");
    ASSERT_TRUE (tls.getChildFile ("repos/quillmere/GRIVO/releases").createDirectory());
    ASSERT_TRUE (tls.getChildFile (juce::String (path).substring (1))
                     .replaceWithText ("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"tag_name\":\"v2.0.0\"}"));
    const auto key = tls.getChildFile ("key.pem").getFullPathName();
    const auto cert = tls.getChildFile ("cert.pem").getFullPathName();
    {
        juce::ChildProcess make;
        ASSERT_TRUE (make.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                                      "-days", "1", "-keyout", key, "-out", cert }));
        ASSERT_TRUE (make.waitForProcessToFinish (30000));
        ASSERT_EQ (make.getExitCode(), 0u) << make.readAllProcessOutput();
    }

    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }
    // s_server answers "-HTTP" requests with the file at the path, relative
    // to its working folder.
    juce::ChildProcess server;
    ASSERT_TRUE (server.start (juce::StringArray { "sh", "-c",
                                                   "cd \"$0\" && exec openssl s_server -HTTP -accept 127.0.0.1:\"$1\" -cert \"$2\" -key \"$3\" >server.log 2>&1",
                                                   tls.getFullPathName(), juce::String (port), cert, key }));
    bool listening = false;
    for (int i = 0; i < 200 && ! listening; ++i)
    {
        juce::StreamingSocket s;
        listening = s.connect ("127.0.0.1", port, 100);
        if (! listening)
            juce::Thread::sleep (20);
    }
    ASSERT_TRUE (listening);

    grivo::updateseam::setReleaseHost ("https://127.0.0.1:" + juce::String (port));
    juce::StringArray offered;
    {
        UpdateCheck check (file);
        check.start ("1.9.0", [&] (juce::String tag) { offered.add (tag); });
        check.notify();
        EXPECT_TRUE (check.waitForThreadToExit (15000));
        testsupport::pump (20);
    }
    server.kill();
    server.waitForProcessToFinish (5000);
    const auto log = tls.getChildFile ("server.log").loadFileAsString();
    EXPECT_TRUE (offered.isEmpty());
    EXPECT_FALSE (file.exists());
    // The handshake was made and ended by the client over the certificate.
    EXPECT_TRUE (log.containsIgnoreCase ("unknown ca")) << log;
}

// A server that takes the request and never answers: the checker is
// destroyed (as when the window closes) and returns at once, without the
// forced thread kill the framework makes after 6 s; the file's lock stays
// free meanwhile.
TEST_F (UpdateCheckTest, StalledServerDoesNotHoldUpTheOwner)
{
    writeFile ("latest=\"v1.9.0\"");
    LogRecorder log;
    LoopbackHttpServer server ([] (const auto&) { return Response::stalled(); });
    grivo::updateseam::setReleaseHost (server.address());

    auto check = std::make_unique<UpdateCheck> (file);
    check->start ("1.9.0", [] (juce::String) {});
    check->notify();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    juce::Thread::sleep (300);
    ASSERT_TRUE (check->isThreadRunning());

    // A lock held through the request would hold the switch until the
    // request's own timeout, and a thread that does not end would be killed
    // after 6 s: half of each is far above what a machine busy with other
    // work makes of a lock taken and a thread's end.
    auto t0 = juce::Time::getMillisecondCounterHiRes();
    check->setEnabled (false);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, UpdateCheck::connectionTimeoutMs / 2.0)
        << "the lock is not held during the request";
    check->setEnabled (true);

    t0 = juce::Time::getMillisecondCounterHiRes();
    check.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - t0;
    EXPECT_LT (took, 3000.0);
    std::cout << "closing the checker took " << took << " ms\n";
    EXPECT_FALSE (log.all().contains ("killing thread")) << log.all();
    EXPECT_EQ (readFile()->getStringAttribute ("latest"), "v1.9.0");
}

// The change rule: many switches on the message thread while the request
// writes its result; neither side's change is lost.
TEST_F (UpdateCheckTest, SwitchingWhileTheRequestWritesLosesNothing)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        writeFile ("skip=\"v0\"");
        LoopbackHttpServer server ([] (const auto&) { return Response::json (200, R"({"tag_name":"v2.0.0"})"); });
        grivo::updateseam::setReleaseHost (server.address());

        UpdateCheck check (file);
        check.start ("1.9.0", [] (juce::String) {});
        check.notify();
        // Each switch must still be there when read back, whenever the
        // request's write falls.
        int toggles = 0;
        bool on = true;
        while (check.isThreadRunning() || toggles < 100)
        {
            on = ! on;
            check.setEnabled (on);
            ASSERT_EQ (check.isEnabled(), on) << "switch " << toggles << " lost";
            ASSERT_LT (++toggles, 1000000);
        }
        auto xml = readFile();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("latest"), "v2.0.0");
        EXPECT_EQ (xml->getStringAttribute ("lastCheck"), juce::String (fixedNow));
        EXPECT_EQ (xml->getStringAttribute ("enabled"), on ? "1" : "0");
        EXPECT_EQ (xml->getStringAttribute ("skip"), "v0");
        testsupport::pump (10);
    }
}
} // namespace
