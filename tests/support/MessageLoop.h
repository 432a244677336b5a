#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's Linux event loop step; the plug-in is built without modal loops,
    // so tests dispatch messages through it directly.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessageLoop
{
    // Dispatches messages (timer callbacks, async updates) for the given time.
    inline void runFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}
