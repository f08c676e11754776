/*
 * Decides when to fetch the update manifest and reports newer versions through onUpdateAvailable.
 * startCheck either reports the result already stored in the settings or calls startFetch.
 * startFetch hands the manifest address to the UpdateFetches singleton with a callback that holds
 * only a weak reference to the checker. storeResult saves the fetch time, version and address,
 * then calls notifyIfNewer. The shared fetch status tells the checker whether its fetch still
 * runs, and lets the destructor mark it abandoned.
 */
#include "UpdateChecker.h"

#include "UpdateManifest.h"

namespace vellanor
{
namespace
{
// One day in seconds.
constexpr double checkIntervalSeconds = 86400.0;
} // namespace

UpdateChecker::UpdateChecker()
    : UpdateChecker (manifestAddress(), settingsFile())
{
}

UpdateChecker::UpdateChecker (juce::String manifestAddressToUse, const juce::File& settingsFileToUse)
    : settings (std::make_unique<SharedPropertiesFile> (settingsFileToUse, updateSettingsOptions())),
      manifestUrl (std::move (manifestAddressToUse))
{
}

UpdateChecker::~UpdateChecker()
{
    // A running fetch is left to end on its own; what it finds now finds no checker.
    if (fetch != nullptr)
        fetch->abandoned = true;

    // Clears the weak references, so that a result posted later finds checker.get() null and
    // stores nothing.
    masterReference.clear();
}

void UpdateChecker::startCheck (bool force)
{
    // A running fetch will notify on its own, so a second check starts nothing.
    if (isFetching())
        return;

    // A forced check skips both the updatesEnabled setting and the interval.
    if (force)
    {
        startFetch();
        return;
    }

    if (! settings->getBoolValue (updateKeys::updatesEnabled, true))
        return;

    const auto lastCheck = settings->getDoubleValue (updateKeys::lastCheckTime, 0.0);
    const auto now = (double) juce::Time::currentTimeMillis() / 1000.0;

    // A stored time in the future also counts as recent.
    if (now - lastCheck < checkIntervalSeconds)
    {
        // If nothing was stored yet, the version is empty and nothing is reported.
        notifyIfNewer (settings->getValue (updateKeys::latestKnown), settings->getValue (updateKeys::latestUrl));
        return;
    }

    startFetch();
}

void UpdateChecker::startFetch()
{
    if (isFetching())
        return;

    // Taken here, on the message thread, which alone touches the master.
    juce::WeakReference<UpdateChecker> checker (this);

    fetch = UpdateFetches::getInstance()->start (manifestUrl, [checker] (const ManifestResult& result)
                                                 {
                                                     if (auto* c = checker.get())
                                                         c->storeResult (result.version, result.url);
                                                 });
}

bool UpdateChecker::isFetching() const
{
    return fetch != nullptr && fetch->running;
}

void UpdateChecker::storeResult (const juce::String& version, const juce::String& url)
{
    // The division is integral, so the stored time is in whole seconds.
    settings->setValue (updateKeys::lastCheckTime, (double) (juce::Time::currentTimeMillis() / 1000));
    settings->setValue (updateKeys::latestKnown, version);
    settings->setValue (updateKeys::latestUrl, url);
    settings->saveIfNeeded();
    notifyIfNewer (version, url);
}

void UpdateChecker::notifyIfNewer (const juce::String& version, const juce::String& url)
{
    if (version.isNotEmpty() && isNewerVersion (version) && onUpdateAvailable != nullptr)
        onUpdateAvailable (version, url);
}
} // namespace vellanor
