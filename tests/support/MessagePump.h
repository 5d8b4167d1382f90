#pragma once

// Runs the message loop of the test's (message) thread for a while, so that
// asynchronous calls, timers and repaints posted meanwhile are delivered.
// The framework keeps its own loop-for-a-time behind the modal-loop switch,
// which the plug-in leaves off; this reaches the same one-message step.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace grivo::test
{
inline void runMessagesFor (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace grivo::test
