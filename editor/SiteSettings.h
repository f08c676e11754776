#pragma once

// The vendor's addresses, set by the build (cmake/SiteSettings.cmake).
namespace vellanor::site
{
inline constexpr const char* vendorWebHost = VELLANOR_VENDOR_WEB_HOST;
inline constexpr const char* vendorBareHost = VELLANOR_VENDOR_BARE_HOST;
inline constexpr const char* releaseHost = VELLANOR_RELEASE_HOST;
inline constexpr const char* releasePathPrefix = VELLANOR_RELEASE_PATH_PREFIX;
inline constexpr const char* contactAddress = VELLANOR_CONTACT_ADDRESS;
} // namespace vellanor::site
