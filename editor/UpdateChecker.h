#pragma once

#include "SettingsFile.h"
#include "UpdateFetch.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace vellanor
{
// The update check's keys in the settings file.
namespace updateKeys
{
inline constexpr const char* updatesEnabled = "updatesEnabled"; // automatic checks on; true when absent
inline constexpr const char* lastCheckTime = "lastCheckTime";   // seconds since 1970 of the last accepted manifest
inline constexpr const char* latestKnown = "latestKnown";       // its version
inline constexpr const char* latestUrl = "latestUrl";           // its safe download address
} // namespace updateKeys

// Asks the vendor's web host, at most once a day, whether a newer version has
// been published. Each fetch runs on a thread of its own that outlives the
// checker if it must, so closing the editor never waits for the network.
class UpdateChecker
{
public:
    // The built-in manifest address and the user's settings file.
    UpdateChecker();

    // Another manifest address and settings file, for a test build.
    UpdateChecker (juce::String manifestAddressToUse, const juce::File& settingsFileToUse);

    ~UpdateChecker();

    // Reports the stored result, or fetches when the last accepted manifest
    // is a day old or force is set.
    void startCheck (bool force);

    // Starts one fetch of the manifest unless one is running.
    void startFetch();

    bool isFetching() const;

    // Calls onUpdateAvailable when version is newer than the built-in one.
    void notifyIfNewer (const juce::String& version, const juce::String& url);

    // Called on the message thread with a newer version and its download address.
    std::function<void (juce::String version, juce::String url)> onUpdateAvailable;

    std::unique_ptr<SharedPropertiesFile> settings;

private:
    void storeResult (const juce::String& version, const juce::String& url);

    juce::String manifestUrl;
    std::shared_ptr<UpdateFetchStatus> fetch;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
};
} // namespace vellanor
