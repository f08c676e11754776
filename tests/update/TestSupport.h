#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own step of the message loop (what runDispatchLoop repeats); the build
// has no modal loops, so runDispatchLoopUntil is not there to call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vellanor::testing
{
// Delivers the messages waiting now, then pauses briefly when there were none.
inline void pumpMessages (int pauseMs = 2)
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    juce::Thread::sleep (pauseMs);
}

// Runs the message loop until everything posted so far has been delivered:
// a marker posted last arrives after them.
inline void deliverPostedMessages()
{
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });

    for (int i = 0; i < 2000 && ! delivered; ++i)
        pumpMessages();
}

// Pumps the message loop until the condition holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages();
    }

    return true;
}

// A directory of its own for one test's settings files, removed afterwards.
struct ScratchDirectory
{
    ScratchDirectory()
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vellanor-update-test-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }

    ~ScratchDirectory() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name = "Vellanor.settings") const { return dir.getChildFile (name); }

    juce::File dir;
};
} // namespace vellanor::testing
