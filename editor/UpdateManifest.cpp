#include "UpdateManifest.h"

#include "SiteSettings.h"

#include <cstring>

namespace vellanor
{
namespace
{
// Characters a URL never needs raw, and that a shell (through which some
// platforms hand the address to the browser) would interpret even inside
// double quotes.
bool hasUnsafeCharacter (const juce::String& address)
{
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c <= ' ' || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '\\')
            return true;
    }

    return false;
}

// The authority as a browser reads it: after "scheme://" up to the first
// "/", "?" or "#". A "user:password@" part there would let an address that
// looks like the vendor's lead to any other host.
bool hasUserInfo (const juce::String& address)
{
    auto start = address.indexOf ("://");

    if (start < 0)
        return false;

    start += 3;
    auto end = address.length();

    for (auto terminator : { '/', '?', '#' })
    {
        const auto i = address.indexOfChar (start, terminator);

        if (i >= 0 && i < end)
            end = i;
    }

    return address.substring (start, end).containsChar ('@');
}

// A "." or ".." segment (also percent-encoded) that a browser would resolve,
// climbing out of the release page's path.
bool hasDotSegment (const juce::String& subPath)
{
    for (auto segment : juce::StringArray::fromTokens (subPath, "/", ""))
    {
        const auto decoded = segment.replace ("%2e", ".", true);

        if (decoded == "." || decoded == "..")
            return true;
    }

    return false;
}

bool isVersionText (const juce::String& version)
{
    return version.isNotEmpty() && version.containsOnly ("0123456789.") && version != ".";
}
} // namespace

juce::String manifestAddress()
{
    return juce::String ("https://") + site::vendorWebHost + "/version.json";
}

juce::String rootPageAddress()
{
    return juce::String ("https://") + site::vendorWebHost + "/";
}

std::optional<ManifestResult> readManifest (const void* data, size_t numBytes)
{
    if (numBytes > maxManifestBytes)
        return std::nullopt;

    const auto* chars = static_cast<const char*> (data);

    // JSON text is valid UTF-8 and has no raw zero byte; anything else is not a manifest.
    if (numBytes > 0
        && (std::memchr (chars, 0, numBytes) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (chars, (int) numBytes)))
        return std::nullopt;

    const auto json = numBytes > 0 ? juce::JSON::parse (juce::String::fromUTF8 (chars, (int) numBytes))
                                   : juce::var();

    const auto version = json.getProperty ("version", {}).toString().substring (0, maxManifestVersionLength);
    const auto url = json.getProperty ("url", {}).toString().substring (0, maxManifestUrlLength);

    if (! isVersionText (version))
        return std::nullopt;

    return ManifestResult { version, isSafeDownloadAddress (url) ? url : rootPageAddress() };
}

bool isSafeDownloadAddress (const juce::String& address)
{
    if (hasUnsafeCharacter (address) || hasUserInfo (address))
        return false;

    const juce::URL url (address);

    if (url.getScheme() != "https")
        return false;

    const auto host = url.getDomain().toLowerCase();

    if (host == site::vendorWebHost || host == site::vendorBareHost)
        return true;

    const auto subPath = url.getSubPath();

    return host == site::releaseHost
           && subPath.startsWith (site::releasePathPrefix)
           && ! hasDotSegment (subPath);
}

bool isNewerVersion (const juce::String& remoteVersion)
{
    const auto remote = juce::StringArray::fromTokens (remoteVersion, ".", "");
    const auto current = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

    for (int i = 0; i < 3; ++i)
    {
        // A missing field reads as 0, as does a field without a leading number.
        // 64 bits, so that no field of a 16-character version wraps around.
        const auto r = remote[i].getLargeIntValue();
        const auto c = current[i].getLargeIntValue();

        if (r != c)
            return r > c;
    }

    return false;
}
} // namespace vellanor
