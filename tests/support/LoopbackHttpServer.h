#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients: each
// request is answered by a handler of the test (status, body, extra headers,
// or a stall that holds the connection open without an answer). It serves
// one connection at a time, reads at most 64 KiB of a request, accepts at
// most 64 connections and stops by itself after its lifetime.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace grivo::test
{
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method, path;
        juce::StringArray headerLines; // "Name: value", as sent
        juce::int64 bodyBytes = 0;

        // The value of the header, matched without regard to case; empty
        // when it was not sent.
        juce::String header (const juce::String& name) const;
        int countOf (const juce::String& name) const;
    };

    struct Response
    {
        int status = 200;
        std::string body;
        juce::String extraHeaders; // lines ending in "\r\n"
        bool stall = false;        // read the request, never answer

        static Response json (int status, std::string body) { return { status, std::move (body), {}, false }; }
        static Response redirect (const juce::String& location) { return { 302, {}, "Location: " + location + "\r\n", false }; }
        static Response stalled() { return { 0, {}, {}, true }; }
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LoopbackHttpServer (Handler handler, int lifetimeMs = 30000);
    ~LoopbackHttpServer() override;

    // "http://127.0.0.1:<port>", or empty when no port could be opened.
    juce::String address() const;
    std::vector<Request> requests() const;
    // Waits until at least count requests have been read.
    bool waitForRequests (size_t count, int timeoutMs) const;

private:
    void run() override;
    // Reads one request and answers it; true when the answer is a stall and
    // the connection is to be kept open.
    bool serve (juce::StreamingSocket& client);

    Handler handler;
    const juce::uint32 deadline;
    juce::StreamingSocket listener;
    int port = 0;
    mutable juce::CriticalSection recordLock;
    std::vector<Request> seen;
    std::vector<std::unique_ptr<juce::StreamingSocket>> stalled;
};
} // namespace grivo::test
