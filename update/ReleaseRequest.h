#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace grivo
{
// One GET of a small document over http or https, for the update check.
// Certificates are verified; redirects are followed up to a limit, to http
// or https only. cancel() ends a running request at once from any thread,
// however long the server stalls, so that whoever owns the request (the
// window, the plug-in being unloaded) never waits on the network; a request
// started after cancel() returns at once.
class ReleaseRequest
{
public:
    ReleaseRequest();
    ~ReleaseRequest();

    struct Options
    {
        juce::String headers;        // "Name: value" lines joined by "\r\n"
        int connectionTimeoutMs = 0; // also ends a transfer slower than 100 bytes a second for as long
        int redirects = 0;
        size_t maxBytes = 0;         // a longer body fails the request
    };

    // Blocks until the answer is in, the request fails or is cancelled. True
    // with the final answer's status and body when the whole body arrived.
    bool get (const juce::String& url, const Options& options, int& status, std::string& body);

    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ReleaseRequest)
};
} // namespace grivo
