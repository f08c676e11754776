/*
 * Runs manifest fetches on threads owned by the UpdateFetches singleton. Each Fetch connects
 * without following redirects, reads at most one byte more than maxManifestBytes, and posts an
 * accepted manifest to the message thread. Its running flag is cleared when run ends, whatever the
 * outcome. start drops ended fetches before adding one. At shutdown the destructor waits up to the
 * connection time-out, then leaves any thread still running in place and keeps the module loaded.
 */
#include "UpdateFetch.h"

#include <algorithm>

namespace vellanor
{
class UpdateFetches::Fetch : public juce::Thread
{
public:
    Fetch (const juce::String& addressToFetch, std::function<void (const ManifestResult&)> onResultToUse)
        : juce::Thread ("VellanorUpdateCheck"),
          address (addressToFetch),
          onResult (std::move (onResultToUse))
    {
    }

    ~Fetch() override { stopThread (-1); }

    void run() override
    {
        fetch();
        // Cleared on every path out of fetch, so that the checker's isFetching turns false even
        // when nothing is posted.
        status->running = false;
    }

    const std::shared_ptr<UpdateFetchStatus> status = std::make_shared<UpdateFetchStatus>();

private:
    void fetch()
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (updateConnectionTimeoutMs);
        // A redirect's status is not 200, so it is rejected below.
        stream.withNumRedirectsToFollow (0);

        if (! stream.connect (nullptr) || stream.isError() || stream.getStatusCode() != 200 || status->abandoned)
            return;

        juce::MemoryBlock body;
        // The extra byte makes an oversized body longer than maxManifestBytes, so readManifest
        // rejects it instead of parsing a cut-off one.
        stream.readIntoMemoryBlock (body, static_cast<int> (maxManifestBytes) + 1);

        if (status->abandoned)
            return;

        if (const auto result = readManifest (body.getData(), body.getSize()))
            juce::MessageManager::callAsync ([deliver = onResult, r = *result] { deliver (r); });
    }

    const juce::String address;
    const std::function<void (const ManifestResult&)> onResult;
};

JUCE_IMPLEMENT_SINGLETON (UpdateFetches)

UpdateFetches::UpdateFetches() = default;

UpdateFetches::~UpdateFetches()
{
    // A name lookup that the system's resolver keeps waiting on can outlast the
    // connection time-out. Such a fetch is left running rather than ended by
    // force, and the code it runs is kept loaded: the module holds one more
    // reference to itself, so the host's unload does not pull it away.
    if (! waitForAll (updateConnectionTimeoutMs))
    {
        // Never deleted, so the extra reference to the module stays held.
        auto* self = new juce::DynamicLibrary();
        self->open (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

        for (auto& fetch : fetches)
            if (fetch->isThreadRunning())
                fetch.release();
    }

    fetches.clear();
    clearSingletonInstance();
}

std::shared_ptr<UpdateFetchStatus> UpdateFetches::start (const juce::String& address,
                                                         std::function<void (const ManifestResult&)> onResult)
{
    removeEnded();

    auto fetch = std::make_unique<Fetch> (address, std::move (onResult));
    auto status = fetch->status;

    if (fetch->startThread())
        fetches.push_back (std::move (fetch));
    else
        status->running = false;

    return status;
}

int UpdateFetches::numRunning() const
{
    return (int) std::count_if (fetches.begin(), fetches.end(), [] (const auto& f) { return f->isThreadRunning(); });
}

bool UpdateFetches::waitForAll (int timeoutMs)
{
    // One deadline shared by all the threads: with 5000 ms, a first thread that takes 3000 ms
    // leaves the next at most 2000 ms.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (auto& fetch : fetches)
    {
        const auto now = juce::Time::getMillisecondCounter();

        // Gives up at the first thread still running and leaves the rest unchecked.
        if (! fetch->waitForThreadToExit (now < end ? (int) (end - now) : 0))
            return false;
    }

    removeEnded();
    return true;
}

void UpdateFetches::removeEnded()
{
    fetches.erase (std::remove_if (fetches.begin(), fetches.end(), [] (const auto& f) { return ! f->isThreadRunning(); }),
                   fetches.end());
}
} // namespace vellanor
