#pragma once

#include <juce_core/juce_core.h>

#include "update/ReleaseRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace grivo
{
// The two addresses of the release check, fixed when the system is built
// (plain https:// addresses, checked when the build is configured): the host
// of the release interface, and the latest release's web page that the
// banner's Download button opens.
juce::String releaseHost();
juce::String releasePage();

// Once a day, when the window opens, asks the release host for the latest
// release and reports a newer tag than the running version. Its state lives
// in Update.xml in the data folder:
//   enabled    "1" or "0" (missing: on)
//   lastCheck  milliseconds since 1970 of the last successful check
//   latest     the newest tag seen, as received
//   skip       the tag the user chose to skip
// The thread runs at most once per object: one wait, one request, one write.
class UpdateCheck : public juce::Thread
{
public:
    explicit UpdateCheck (juce::File file);
    // Cancels a running request before stopping the thread, so a stalled
    // server neither holds up the caller nor makes the framework kill the
    // thread (which could leave the lock taken).
    ~UpdateCheck() override;

    // Remembers the running version and the newer-version callback (always
    // called on the message thread), offers a newer release found by an
    // earlier check at once, and starts the request when the last successful
    // check is more than a day old. Does nothing more when the check is off
    // in Update.xml or GRIVO_NO_UPDATE_CHECK is set to anything.
    void start (const juce::String& version, std::function<void (juce::String)> callback);

    // The switch of the settings menu and the About box; acts at the next
    // start. A missing or unreadable file counts as on.
    bool isEnabled();
    void setEnabled (bool enabled);

    // Every change of Update.xml: under the lock, the file is read again,
    // edited and written whole, so changes from the two threads never undo
    // each other and the attributes the edit does not touch stay as they
    // were. A failed write is ignored.
    void change (const std::function<void (juce::XmlElement&)>& edit);

    // Update.xml as read (its root element whatever its name), or a new
    // empty Update element when the file is missing or unreadable.
    std::unique_ptr<juce::XmlElement> readOrNew();
    void save (const juce::XmlElement& xml);

    // Hands latest to the callback when it is a newer version than the
    // running one and not the skipped tag. Either thread.
    void report (const juce::String& latest, const juce::String& skip);

    // True when both texts are versions ("1.10", "v2.0.0-beta": a number
    // first, then up to two more dot-separated numbers, a part that is not a
    // number counting as 0) and latest is the higher one.
    static bool isNewer (const juce::String& latest, const juce::String& current);

    void run() override;

    static constexpr juce::int64 checkIntervalMs = 86400000;
    static constexpr int firstWaitMs = 3000;
    static constexpr int connectionTimeoutMs = 6000;
    static constexpr int redirectsFollowed = 5;
    // A release document is a few kilobytes; a larger answer is not one.
    static constexpr int maxResponseBytes = 1024 * 1024;
    static constexpr const char* releasePath = "/repos/quillmere/GRIVO/releases/latest";
    static constexpr const char* requestHeaders =
        "User-Agent: GRIVO-update-check\r\nAccept: application/vnd.github+json";

private:
    juce::String fetchLatestTag();

    juce::File file;
    juce::String currentVersion;
    std::function<void (juce::String)> onNewerVersion;
    juce::CriticalSection lock;

    // Cancelled by the destructor, which ends a stalled request at once.
    ReleaseRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

// The value of "tag_name" in the top-level object of a JSON text (a string
// as it is, a number as its decimal text); empty for anything else. Reads
// the text in one pass without recursion, whatever its nesting.
juce::String releaseTagOf (const std::string& json);

// Seams for tests: the clock the once-a-day rule reads, and the host the
// request goes to (an empty host restores the built-in one). Set before the
// check starts.
namespace updateseam
{
void setClock (std::function<juce::int64()> millisecondsSince1970);
void setReleaseHost (const juce::String& host);
juce::int64 now();
} // namespace updateseam
} // namespace grivo
