/*
 * Accepts loopback connections on a background thread, reads one request from each, records it and
 * sends back what the test's handler returns. The constructor opens the port and starts the
 * thread; run takes connections in turn and passes each to serve, which parses, records, calls the
 * handler and writes. The test's thread looks at the recorded requests through a lock, while the
 * stalled connections belong to the server thread alone.
 */
#include "LoopbackHttpServer.h"

namespace grivo::test
{
namespace
{
constexpr int maxRequestBytes = 64 * 1024;
constexpr int maxConnections = 64;
constexpr int readTimeoutMs = 2000;

const char* reasonOf (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// A socket may take only part of the data: if 4 of 10 bytes go out, the next round sends the other
// 6. The timeout applies to each round, not to the whole transfer.
bool writeAll (juce::StreamingSocket& socket, const void* data, int size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        if (socket.waitUntilReady (false, readTimeoutMs) != 1)
            return false;
        const auto n = socket.write (bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}
} // namespace

juce::String LoopbackHttpServer::Request::header (const juce::String& name) const
{
    for (auto& line : headerLines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

int LoopbackHttpServer::Request::countOf (const juce::String& name) const
{
    int count = 0;
    for (auto& line : headerLines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            ++count;
    return count;
}

LoopbackHttpServer::LoopbackHttpServer (Handler h, int lifetimeMs)
    : juce::Thread ("loopback http"), handler (std::move (h)),
      deadline (juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs)
{
    // Port 0 lets the system pick a free port. On failure port stays 0, no thread starts and
    // address() is empty.
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread uses the members, so it has to end before they are destroyed.
    signalThreadShouldExit();
    stopThread (5000);
    listener.close();
}

juce::String LoopbackHttpServer::address() const
{
    return port > 0 ? "http://127.0.0.1:" + juce::String (port) : juce::String();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const juce::ScopedLock sl (recordLock);
    return seen;
}

bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        {
            const juce::ScopedLock sl (recordLock);
            // A request is recorded before its handler runs, so this can return true before the
            // answer is sent; stalled requests count too. The lock is released before the sleep so
            // that serve can record.
            if (seen.size() >= count)
                return true;
        }
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (5);
    }
}

void LoopbackHttpServer::run()
{
    int connections = 0;
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline && connections < maxConnections)
    {
        // The short wait lets the loop notice the exit flag and the deadline while no client
        // connects.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            continue;
        ++connections;
        // Unless the answer is a stall, the socket is destroyed at the end of this round.
        if (serve (*client))
            stalled.push_back (std::move (client));
    }
    // Held until now: a stalled client sees its connection close only here.
    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline && ! stalled.empty())
        wait (20);
    stalled.clear();
}

bool LoopbackHttpServer::serve (juce::StreamingSocket& client)
{
    std::string text;
    // This limit covers the whole request, however many reads it takes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) readTimeoutMs;
    size_t headerEnd = std::string::npos;
    juce::int64 contentLength = 0;
    char buffer[4096];

    while (juce::Time::getMillisecondCounter() < end && ! threadShouldExit() && (int) text.size() < maxRequestBytes)
    {
        // With the blank line ending at byte 64 and a Content-Length of 10, reading stops at 74
        // bytes. Without that header, it stops as soon as the head is complete.
        if (headerEnd != std::string::npos && (juce::int64) (text.size() - headerEnd) >= contentLength)
            break;
        if (client.waitUntilReady (true, 20) != 1)
            continue;
        const auto n = client.read (buffer, (int) sizeof (buffer), false);
        if (n <= 0)
            break;
        text.append (buffer, (size_t) n);
        if (headerEnd == std::string::npos)
        {
            // Searching all the text so far finds a blank line split between two reads.
            const auto at = text.find ("\r\n\r\n");
            if (at != std::string::npos)
            {
                headerEnd = at + 4;
                const auto head = juce::String (text.substr (0, at));
                for (auto& line : juce::StringArray::fromLines (head))
                    if (line.startsWithIgnoreCase ("content-length:"))
                        contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            }
        }
    }
    // An incomplete head is neither recorded nor answered.
    if (headerEnd == std::string::npos)
        return false;

    Request request;
    auto lines = juce::StringArray::fromLines (juce::String (text.substr (0, headerEnd - 4)));
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    request.path = requestLine[1];
    lines.remove (0);
    lines.removeEmptyStrings();
    request.headerLines = lines;
    // Counts the body bytes that arrived, which can differ from the declared length.
    request.bodyBytes = (juce::int64) (text.size() - headerEnd);
    {
        const juce::ScopedLock sl (recordLock);
        seen.push_back (request);
    }

    // Runs on the server thread with the lock released; the next connection waits until it
    // returns.
    const auto response = handler (request);
    if (response.stall)
        return true;

    juce::String head;
    // Extra headers must end in "\r\n" themselves, since the last "\r\n" here is the blank line
    // that closes the head.
    head << "HTTP/1.1 " << response.status << " " << reasonOf (response.status) << "\r\n"
         << "Content-Type: application/json\r\n"
         << "Content-Length: " << (juce::int64) response.body.size() << "\r\n"
         << "Connection: close\r\n"
         << response.extraHeaders << "\r\n";
    if (writeAll (client, head.toRawUTF8(), (int) head.getNumBytesAsUTF8()))
        writeAll (client, response.body.data(), (int) response.body.size());
    client.close();
    return false;
}
} // namespace grivo::test
