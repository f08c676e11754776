#pragma once

#include "editor/SiteSettings.h"

#include <string>

namespace vellanor::testing
{
// Replaces {web}, {bare}, {rel} and {prefix} with the build's site settings, so
// the cases read as addresses and still follow the configured hosts.
inline std::string withSiteHosts (std::string text)
{
    const std::pair<const char*, const char*> names[] = { { "{web}", site::vendorWebHost },
                                                          { "{bare}", site::vendorBareHost },
                                                          { "{rel}", site::releaseHost },
                                                          { "{prefix}", site::releasePathPrefix } };

    for (const auto& [placeholder, value] : names)
        for (auto at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder, at))
        {
            text.replace (at, std::string (placeholder).size(), value);
            at += std::string (value).size();
        }

    return text;
}

inline std::string upperCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');

    return text;
}

// A manifest object padded with an ignored member to exactly the given size.
inline std::string manifestOfSize (size_t size)
{
    const auto head = withSiteHosts (R"({"version":"1.0.4","url":"https://{web}/dl","pad":")");
    const std::string tail = "\"}";
    return head + std::string (size - head.size() - tail.size(), 'x') + tail;
}
} // namespace vellanor::testing
