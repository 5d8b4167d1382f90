#pragma once

// Runs the message thread's queue from a test (the framework's own loop with
// a time limit exists only in builds that allow modal loops).

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
// Delivers queued messages (async calls, timers, window events) for a while.
inline void pump (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Delivers every message queued by now (an update another thread posted
// before it was joined), without waiting for more: what is delivered
// depends on what was posted, not on how fast the machine runs.
inline void deliverQueued()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace testsupport
