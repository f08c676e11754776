#include "UpdateChecker.h"

#include "UpdateManifest.h"

namespace vellanor
{
namespace
{
constexpr double checkIntervalSeconds = 86400.0;
constexpr int connectionTimeoutMs = 5000;
} // namespace

UpdateChecker::UpdateChecker()
    : UpdateChecker (manifestAddress(), settingsFile())
{
}

UpdateChecker::UpdateChecker (juce::String manifestAddressToUse, const juce::File& settingsFileToUse)
    : juce::Thread ("VellanorUpdateCheck", 0),
      settings (std::make_unique<SharedPropertiesFile> (settingsFileToUse, updateSettingsOptions())),
      manifestUrl (std::move (manifestAddressToUse))
{
    addListener (&exitListener);
}

UpdateChecker::~UpdateChecker()
{
    // The exit signal cancels a pending connection, so run ends promptly; it is
    // never killed, and nothing here returns while run can still touch this object.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    removeListener (&exitListener);

    // A result still queued for the message thread now finds no checker.
    masterReference.clear();
}

void UpdateChecker::startCheck (bool force)
{
    if (isThreadRunning())
        return;

    if (force)
    {
        startThread();
        return;
    }

    if (! settings->getBoolValue (updateKeys::updatesEnabled, true))
        return;

    const auto lastCheck = settings->getDoubleValue (updateKeys::lastCheckTime, 0.0);
    const auto now = (double) juce::Time::currentTimeMillis() / 1000.0;

    // A stored time in the future also counts as recent.
    if (now - lastCheck < checkIntervalSeconds)
    {
        notifyIfNewer (settings->getValue (updateKeys::latestKnown), settings->getValue (updateKeys::latestUrl));
        return;
    }

    startThread();
}

void UpdateChecker::run()
{
    juce::WebInputStream stream (juce::URL (manifestUrl), false);
    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
            return;

        activeStream = &stream;
    }

    const auto connected = stream.connect (nullptr) && ! stream.isError();
    juce::MemoryBlock body;

    if (connected && ! threadShouldExit() && stream.getStatusCode() == 200)
        stream.readIntoMemoryBlock (body, static_cast<int> (maxManifestBytes) + 1);

    {
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    }

    if (! connected || threadShouldExit() || stream.getStatusCode() != 200)
        return;

    const auto result = readManifest (body.getData(), body.getSize());

    if (! result.has_value())
        return;

    juce::MessageManager::callAsync ([checker = juce::WeakReference<UpdateChecker> (this),
                                      version = result->version,
                                      url = result->url]
                                     {
                                         if (auto* c = checker.get())
                                             c->storeResult (version, url);
                                     });
}

void UpdateChecker::ExitListener::exitSignalSent()
{
    const juce::ScopedLock sl (checker.streamLock);

    if (checker.activeStream != nullptr)
        checker.activeStream->cancel();
}

void UpdateChecker::storeResult (const juce::String& version, const juce::String& url)
{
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
