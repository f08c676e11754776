#pragma once

#include "UpdateManifest.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vellanor
{
// How long a fetch may take to connect (name lookup, TCP and TLS), and how
// long it may go without data once connected.
inline constexpr int updateConnectionTimeoutMs = 5000;

// What a checker knows of the fetch it started.
struct UpdateFetchStatus
{
    std::atomic<bool> running { true };
    std::atomic<bool> abandoned { false }; // its checker has gone: post nothing
};

// Runs manifest fetches on threads that belong to no editor. JUCE cannot
// interrupt a connection that is still being set up, so a checker that goes
// away leaves its fetch to end on its own, within the connection time-out;
// the fetches still running when JUCE shuts down (the module being unloaded)
// are waited for, no longer than that time-out. Message thread only.
class UpdateFetches : public juce::DeletedAtShutdown
{
public:
    UpdateFetches();
    ~UpdateFetches() override;

    // Fetches address on a new thread; an accepted manifest is handed to
    // onResult in a call posted to the message thread.
    std::shared_ptr<UpdateFetchStatus> start (const juce::String& address,
                                              std::function<void (const ManifestResult&)> onResult);

    // Fetch threads still running.
    int numRunning() const;

    // Waits up to timeoutMs for every fetch to end; true when none runs.
    bool waitForAll (int timeoutMs);

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (UpdateFetches)

private:
    class Fetch;

    void removeEnded();

    std::vector<std::unique_ptr<Fetch>> fetches;
};
} // namespace vellanor
