/*
 * Looks up the latest release tag in the background and tells the owner when it is newer than the
 * running version. start() first reports the tag remembered in the settings file, then starts the
 * thread if the last successful check is old enough. The thread waits, fetches the JSON answer,
 * pulls out the tag, stores it with the time and reports it by the same route. The file is read
 * and rewritten under `lock`, as both threads use it; the clock and host overrides have a mutex of
 * their own.
 */
#include "update/UpdateCheck.h"

#include "files/FileWriting.h"
#include "files/UserFiles.h"

#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <mutex>

// Both addresses come from the build (cache variables of the same names,
// checked there to be plain https:// addresses).
#ifndef GRIVO_RELEASE_HOST
 #error "GRIVO_RELEASE_HOST is set by the build"
#endif
#ifndef GRIVO_RELEASE_PAGE
 #error "GRIVO_RELEASE_PAGE is set by the build"
#endif

namespace grivo
{
namespace
{
struct Seams
{
    std::mutex mutex;
    std::function<juce::int64()> clock;
    juce::String host;
};

Seams& seams()
{
    // Built on first use, which the language makes thread-safe, so no start-up order matters.
    static Seams s;
    return s;
}

// (major, minor, patch); major -1 marks a text that is not a version.
struct Version
{
    int major = -1, minor = 0, patch = 0;
};

bool isAllDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}

// A run of digits as an int, held at the int range instead of wrapping.
int digitsValue (const juce::String& digits)
{
    // The value is at most the int maximum before each step, so ten times it plus a digit fits 64
    // bits. "99999999999" gives 2147483647.
    juce::int64 value = 0;
    for (auto c : digits)
    {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return (int) value;
}

Version parseVersion (const juce::String& text)
{
    // "v1.4.2" gives (1, 4, 2) and "2.1-beta" gives (2, 0, 0), since a later part that is not all
    // digits counts as 0. Without a numeric first part the text is no version; parts after the
    // third are ignored.
    auto s = text.trim();
    while (s.startsWithChar ('v') || s.startsWithChar ('V'))
        s = s.substring (1);

    if (s.isEmpty())
        return {};

    juce::StringArray tokens;
    tokens.addTokens (s, ".", {}); // keeps empty tokens
    if (tokens.isEmpty() || ! isAllDigits (tokens[0]))
        return {};

    auto part = [&tokens] (int i) { return i < tokens.size() && isAllDigits (tokens[i]) ? digitsValue (tokens[i]) : 0; };
    return { digitsValue (tokens[0]), part (1), part (2) };
}

// Finds "tag_name" among the top-level object's own members; nothing deeper
// is looked at, and the parser keeps its nesting on a heap stack.
class TagFinder : public nlohmann::json_sax<nlohmann::json>
{
public:
    juce::String tag;

    bool null() override { return value ({}); }
    bool boolean (bool) override { return value ({}); }
    bool number_integer (number_integer_t v) override { return value (juce::String ((juce::int64) v)); }
    bool number_unsigned (number_unsigned_t v) override { return value (juce::String ((juce::uint64) v)); }
    bool number_float (number_float_t, const string_t& s) override { return value (juce::String (s)); }
    bool string (string_t& s) override { return value (juce::String::fromUTF8 (s.data(), (int) s.size())); }
    bool binary (binary_t&) override { return value ({}); }

    bool start_object (std::size_t) override
    {
        if (depth == 0)
            topIsObject = true;
        nested();
        ++depth;
        return true;
    }
    bool end_object() override { --depth; return true; }
    bool start_array (std::size_t) override
    {
        nested();
        ++depth;
        return true;
    }
    bool end_array() override { --depth; return true; }

    bool key (string_t& k) override
    {
        // Depth is 1 only directly inside the outermost container, so a "tag_name" in a nested
        // object, or in an object within a top-level array, does not match.
        wantValue = depth == 1 && topIsObject && k == "tag_name";
        return true;
    }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Stops the parse and makes sax_parse return false.
        return false;
    }

private:
    bool value (const juce::String& v)
    {
        // The flag covers just the one value after the key. If the key comes twice the later value
        // wins, and a null or boolean leaves the tag empty.
        if (wantValue)
            tag = v;
        wantValue = false;
        return true;
    }

    // An object or array as the value of "tag_name" is no tag.
    void nested()
    {
        if (wantValue)
            tag = {};
        wantValue = false;
    }

    int depth = 0;
    bool topIsObject = false;
    bool wantValue = false;
};

// lastCheck read as a number and cut to an integer; anything unreadable is 0.
juce::int64 lastCheckOf (const juce::XmlElement& xml)
{
    // A missing attribute also reads as 0, which makes a check due at once.
    const auto value = std::trunc (xml.getDoubleAttribute ("lastCheck", 0.0));
    if (! std::isfinite (value))
        return 0;
    // Held well inside the 64-bit range so that the day's difference below
    // cannot overflow.
    constexpr double limit = 4.0e18;
    return (juce::int64) juce::jlimit (-limit, limit, value);
}
} // namespace

juce::String releaseHost()
{
    auto& s = seams();
    const std::lock_guard<std::mutex> guard (s.mutex);
    return s.host.isNotEmpty() ? s.host : juce::String (GRIVO_RELEASE_HOST);
}

juce::String releasePage() { return GRIVO_RELEASE_PAGE; }

namespace updateseam
{
void setClock (std::function<juce::int64()> clock)
{
    auto& s = seams();
    const std::lock_guard<std::mutex> guard (s.mutex);
    s.clock = std::move (clock);
}

void setReleaseHost (const juce::String& host)
{
    auto& s = seams();
    const std::lock_guard<std::mutex> guard (s.mutex);
    s.host = host;
}

juce::int64 now()
{
    std::function<juce::int64()> clock;
    {
        auto& s = seams();
        const std::lock_guard<std::mutex> guard (s.mutex);
        // Copied out so that the clock runs without the mutex held; it may then call the setters
        // without a deadlock.
        clock = s.clock;
    }
    return clock ? clock() : juce::Time::currentTimeMillis();
}
} // namespace updateseam

juce::String releaseTagOf (const std::string& json)
{
    TagFinder finder;
    // A document broken after its tag still yields nothing, though the finder has already seen the
    // tag.
    if (! nlohmann::json::sax_parse (json, &finder))
        return {};
    return finder.tag;
}

//==============================================================================
UpdateCheck::UpdateCheck (juce::File f) : juce::Thread ("GRIVO update check"), file (std::move (f)) {}

UpdateCheck::~UpdateCheck()
{
    // The exit flag comes first, so the thread finds it set once the cancelled request returns.
    // stopThread also wakes the first wait in run(), then allows the thread 6 seconds to finish.
    signalThreadShouldExit();
    request.cancel();
    stopThread (6000);
}

void UpdateCheck::start (const juce::String& version, std::function<void (juce::String)> callback)
{
    // Both are set before the thread starts, because report() reads them there without a lock.
    currentVersion = version;
    onNewerVersion = std::move (callback);

    if (! isEnabled())
        return;
    // Set to anything but an empty text, even "0", this stops the remembered tag from being
    // reported too.
    if (juce::SystemStats::getEnvironmentVariable ("GRIVO_NO_UPDATE_CHECK", {}).isNotEmpty())
        return;

    std::unique_ptr<juce::XmlElement> xml;
    {
        const juce::ScopedLock sl (lock);
        xml = readOrNew();
    }
    // Offers a release already known without touching the network.
    report (xml->getStringAttribute ("latest"), xml->getStringAttribute ("skip"));

    if (updateseam::now() - lastCheckOf (*xml) > checkIntervalMs)
        startThread (juce::Thread::Priority::low);
}

bool UpdateCheck::isEnabled()
{
    const juce::ScopedLock sl (lock);
    const auto xml = readSettingsXmlFile (file);
    // No readable file, or no such attribute, means enabled.
    return xml == nullptr || xml->getBoolAttribute ("enabled", true);
}

void UpdateCheck::setEnabled (bool enabled)
{
    change ([enabled] (juce::XmlElement& xml) { xml.setAttribute ("enabled", enabled ? "1" : "0"); });
}

void UpdateCheck::change (const std::function<void (juce::XmlElement&)>& edit)
{
    // One lock spans reading, editing and saving, so changes from two threads cannot undo each
    // other and attributes the edit leaves alone survive.
    const juce::ScopedLock sl (lock);
    auto xml = readOrNew();
    edit (*xml);
    save (*xml);
}

std::unique_ptr<juce::XmlElement> UpdateCheck::readOrNew()
{
    // Callers hold `lock`. The result is never null, so they use it unchecked.
    if (auto xml = readSettingsXmlFile (file))
        return xml;
    return std::make_unique<juce::XmlElement> ("Update");
}

void UpdateCheck::save (const juce::XmlElement& xml)
{
    file.getParentDirectory().createDirectory();
    // Through a temporary file: a reader sees the old or the new file whole.
    logFailedWrite (writeXmlFileReplacing (file, xml));
}

void UpdateCheck::report (const juce::String& latest, const juce::String& skip)
{
    // Skipping holds for that exact tag only; a later, newer one is reported again.
    if (latest.isEmpty() || latest == skip)
        return;
    if (! isNewer (latest, currentVersion))
        return;
    if (! onNewerVersion)
        return;

    // On the message thread the callback runs before report() returns. From the checking thread it
    // is posted with its own copies of callback and tag, so the message needs nothing from this
    // object.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        onNewerVersion (latest);
        return;
    }
    juce::MessageManager::callAsync ([callback = onNewerVersion, latest] { callback (latest); });
}

bool UpdateCheck::isNewer (const juce::String& latest, const juce::String& current)
{
    // Parts compare as numbers, so 1.10.0 is newer than 1.9.5. If either text is no version the
    // answer is false, and "2.0" equals "2.0.0".
    const auto a = parseVersion (latest);
    const auto b = parseVersion (current);
    if (a.major < 0 || b.major < 0)
        return false;
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    return a.patch > b.patch;
}

juce::String UpdateCheck::fetchLatestTag()
{
    if (threadShouldExit())
        return {};
    ReleaseRequest::Options options;
    options.headers = requestHeaders;
    options.connectionTimeoutMs = connectionTimeoutMs;
    options.redirects = redirectsFollowed;
    options.maxBytes = (size_t) maxResponseBytes;
    int status = 0;
    std::string body;
    // A failed or cancelled request, an exit signal or a status other than 200 all end as an empty
    // tag.
    if (! request.get (releaseHost() + releasePath, options, status, body) || threadShouldExit())
        return {};
    if (status != 200)
        return {};
    return releaseTagOf (body);
}

void UpdateCheck::run()
{
    wait (firstWaitMs);
    if (threadShouldExit())
        return;

    const auto tag = fetchLatestTag();
    // Nothing is saved on failure, so `lastCheck` keeps its old time and the next start() tries
    // again.
    if (tag.isEmpty())
        return;

    juce::String skip;
    change ([&] (juce::XmlElement& xml) {
        xml.setAttribute ("lastCheck", juce::String (updateseam::now()));
        xml.setAttribute ("latest", tag);
        // Read in the same locked step as the save, so a skip stored during the download is
        // respected.
        skip = xml.getStringAttribute ("skip");
    });
    report (tag, skip);
}
} // namespace grivo
