#include "update/ReleaseRequest.h"

#include <atomic>
#include <mutex>

#if JUCE_WINDOWS
// WinINet through the framework's web stream: its cancel closes the
// connection's handles, which ends a blocking call at once.
namespace grivo
{
struct ReleaseRequest::Impl
{
    std::mutex mutex;
    bool cancelled = false;
    std::unique_ptr<juce::WebInputStream> stream;
};

ReleaseRequest::ReleaseRequest() : impl (std::make_unique<Impl>()) {}
ReleaseRequest::~ReleaseRequest() = default;

void ReleaseRequest::cancel()
{
    const std::lock_guard<std::mutex> guard (impl->mutex);
    impl->cancelled = true;
    if (impl->stream != nullptr)
        impl->stream->cancel();
}

bool ReleaseRequest::get (const juce::String& url, const Options& options, int& status, std::string& body)
{
    status = 0;
    body.clear();
    juce::WebInputStream* stream = nullptr;
    {
        const std::lock_guard<std::mutex> guard (impl->mutex);
        if (impl->cancelled)
            return false;
        impl->stream = std::make_unique<juce::WebInputStream> (juce::URL (url), false);
        impl->stream->withExtraHeaders (options.headers)
            .withConnectionTimeout (options.connectionTimeoutMs)
            .withNumRedirectsToFollow (options.redirects);
        stream = impl->stream.get();
    }
    // The stream stays until the next get or the destructor, both on this
    // thread, so it is used here without the lock.
    if (! stream->connect (nullptr))
        return false;
    status = stream->getStatusCode();

    char chunk[8192];
    while (! stream->isExhausted())
    {
        const auto n = stream->read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;
        if (body.size() + (size_t) n > options.maxBytes)
            return false;
        body.append (chunk, (size_t) n);
    }
    const std::lock_guard<std::mutex> guard (impl->mutex);
    return ! impl->cancelled && ! stream->isError();
}
} // namespace grivo

#else
// libcurl directly: the framework's curl stream waits up to a second
// between looks at a cancelled request, so closing the window while the
// server stalled took that long. Here the transfer waits in curl's poll,
// which cancel() wakes at once.
#include <curl/curl.h>

namespace grivo
{
struct ReleaseRequest::Impl
{
    std::mutex mutex;
    std::atomic<bool> cancelled { false };
    CURLM* multi = nullptr; // the running transfer's, under the mutex
};

namespace
{
struct Sink
{
    std::string* body;
    size_t maxBytes;
    bool tooLong = false;
};

size_t writeBody (char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<Sink*> (user);
    const auto n = size * count;
    if (sink.body->size() + n > sink.maxBytes)
    {
        sink.tooLong = true;
        return 0; // ends the transfer with a write error
    }
    sink.body->append (data, n);
    return n;
}

// The handles of one transfer, released in the order curl wants.
struct Transfer
{
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    bool added = false;

    ~Transfer()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        curl_slist_free_all (headers);
    }
};
} // namespace

ReleaseRequest::ReleaseRequest() : impl (std::make_unique<Impl>())
{
    // Once per process, before any transfer (not thread-safe in older libcurl).
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

ReleaseRequest::~ReleaseRequest() = default;

void ReleaseRequest::cancel()
{
    impl->cancelled = true;
    const std::lock_guard<std::mutex> guard (impl->mutex);
    if (impl->multi != nullptr)
        curl_multi_wakeup (impl->multi);
}

bool ReleaseRequest::get (const juce::String& url, const Options& options, int& status, std::string& body)
{
    status = 0;
    body.clear();
    Transfer t;
    if (t.easy == nullptr || t.multi == nullptr)
        return false;

    for (const auto& line : juce::StringArray::fromLines (options.headers))
        if (line.trim().isNotEmpty())
            t.headers = curl_slist_append (t.headers, line.trim().toRawUTF8());

    Sink sink { &body, options.maxBytes };
    const long timeoutMs = juce::jmax (0, options.connectionTimeoutMs);
    const long redirects = juce::jmax (0, options.redirects);
    const bool set = curl_easy_setopt (t.easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_MAXREDIRS, redirects) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_LOW_SPEED_LIMIT, timeoutMs > 0 ? 100L : 0L) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_HTTPHEADER, t.headers) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK
                     && curl_easy_setopt (t.easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (! set || curl_multi_add_handle (t.multi, t.easy) != CURLM_OK)
        return false;
    t.added = true;

    {
        const std::lock_guard<std::mutex> guard (impl->mutex);
        impl->multi = t.multi;
    }
    // A cancel before the transfer was published found nothing to wake; the
    // flag, set first and read after publishing, catches it.
    int running = 1;
    while (! impl->cancelled && running > 0)
    {
        if (curl_multi_perform (t.multi, &running) != CURLM_OK)
            break;
        if (running > 0 && curl_multi_poll (t.multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    {
        const std::lock_guard<std::mutex> guard (impl->mutex);
        impl->multi = nullptr;
    }
    if (impl->cancelled || running > 0)
        return false;

    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (auto* message = curl_multi_info_read (t.multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy)
            result = message->data.result;
    if (result != CURLE_OK || sink.tooLong)
        return false;

    long code = 0;
    curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &code);
    status = (int) code;
    return true;
}
} // namespace grivo
#endif
