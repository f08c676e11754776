#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// The version manifest on the vendor's web host and the rules that decide what
// of it is believed. Pure functions: no network, no message thread.
namespace vellanor
{
inline constexpr size_t maxManifestBytes = 2048;
inline constexpr int maxManifestVersionLength = 16;
inline constexpr int maxManifestUrlLength = 256;

// https://<vendorWebHost>/version.json
juce::String manifestAddress();

// https://<vendorWebHost>/ : where the download link points when the manifest's own is not trusted.
juce::String rootPageAddress();

struct ManifestResult
{
    juce::String version; // digits and dots, at most 16 characters
    juce::String url;     // a safe download address, or the root page
};

// The accepted version and download address of a response body, or nothing
// when the body is too long, not a JSON object, or its version is unusable.
std::optional<ManifestResult> readManifest (const void* data, size_t numBytes);

// True for an https address on the vendor's web host, or on the release host
// under the release page's path, that a browser will open at that same place.
bool isSafeDownloadAddress (const juce::String& address);

// True when remoteVersion's first three dot-separated fields are greater than
// those of the built-in version.
bool isNewerVersion (const juce::String& remoteVersion);
} // namespace vellanor
