/*
 * Opens an address in the browser. On Linux and BSD it starts xdg-open with the address as one
 * argument and hands the process to a singleton that checks it every 200 ms. The singleton drops
 * processes that have ended and stops its timer once none are left. On other platforms it uses
 * JUCE's default browser launch.
 */
#include "BrowserLauncher.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vellanor
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Holds the opener processes until they have ended, checking without waiting.
class ProcessReaper : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    // Clearing the instance means a getInstance call after shutdown deletion makes a new reaper
    // instead of using a freed one.
    ~ProcessReaper() override { clearSingletonInstance(); }

    void adopt (std::unique_ptr<juce::ChildProcess> process)
    {
        processes.push_back (std::move (process));
        // Checking at once drops an opener that has already ended, and it starts the timer only
        // when something is still running.
        timerCallback();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ProcessReaper)

private:
    void timerCallback() override
    {
        // isRunning collects a process that has ended.
        processes.erase (std::remove_if (processes.begin(), processes.end(), [] (const auto& p) { return ! p->isRunning(); }),
                         processes.end());

        if (processes.empty())
            stopTimer();
        else if (! isTimerRunning())
            startTimer (200);
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
};

JUCE_IMPLEMENT_SINGLETON (ProcessReaper)
} // namespace

void launchInBrowser (const juce::URL& url)
{
    auto process = std::make_unique<juce::ChildProcess>();

    // If the opener fails to start, the process object is destroyed here and nothing is kept.
    if (process->start (juce::StringArray { "xdg-open", url.toString (true) }, 0))
        ProcessReaper::getInstance()->adopt (std::move (process));
}
#else
void launchInBrowser (const juce::URL& url)
{
    url.launchInDefaultBrowser();
}
#endif
} // namespace vellanor
