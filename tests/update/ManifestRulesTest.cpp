#include "ManifestText.h"

#include "editor/UpdateManifest.h"

#include <gtest/gtest.h>

namespace vellanor
{
namespace
{
using testing::withSiteHosts;

//==============================================================================
struct VersionCase
{
    const char* version;
    bool newer;
};

class VersionComparison : public ::testing::TestWithParam<VersionCase> {};

TEST_P (VersionComparison, ComparesTheFirstThreeFieldsWithTheBuiltInVersion)
{
    EXPECT_EQ (isNewerVersion (GetParam().version), GetParam().newer) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P (
    Versions, VersionComparison,
    ::testing::Values (VersionCase { "1.0.4", true },
                       VersionCase { "1.0.10", true },
                       VersionCase { "1.1", true },
                       VersionCase { "2", true },
                       VersionCase { "1..4", true }, // the empty field reads as 0
                       VersionCase { "01.0.004", true },
                       VersionCase { "1.0.3", false },
                       VersionCase { "1.0", false },
                       VersionCase { "1", false },
                       VersionCase { "1.0.3.9", false }, // a fourth field is ignored
                       VersionCase { "0.9.9", false },
                       VersionCase { "01.0.003", false },
                       VersionCase { "..", false },
                       VersionCase { "", false },
                       VersionCase { "0.99.99", false },
                       // Fields too large for 32 bits must not wrap round to small ones.
                       VersionCase { "4294967297", true },
                       VersionCase { "1.4294967296", true }));

//==============================================================================
struct AddressCase
{
    const char* address; // with {web}, {bare}, {rel}, {prefix}
    bool safe;
};

class SafeAddressRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P (SafeAddressRule, AcceptsOnlyHttpsOnTheVendorsHostsOrReleasePage)
{
    const auto address = withSiteHosts (GetParam().address);
    EXPECT_EQ (isSafeDownloadAddress (juce::String (address)), GetParam().safe) << address;
}

INSTANTIATE_TEST_SUITE_P (
    Addresses, SafeAddressRule,
    ::testing::Values (
        AddressCase { "https://{web}/download/1.0.4", true },
        AddressCase { "https://{web}/", true },
        AddressCase { "https://{web}", true },
        AddressCase { "https://{bare}/download", true },
        AddressCase { "https://{web}:8443/download", true },
        AddressCase { "https://{web}/dl?version=1.0.4#notes", true },
        AddressCase { "https://{rel}/{prefix}releases/tag/v1.0.4", true },
        AddressCase { "https://{rel}/{prefix}", true },
        AddressCase { "http://{web}/download", false },
        AddressCase { "HTTPS://{web}/download", false },
        AddressCase { "ftp://{web}/download", false },
        AddressCase { "{web}/download", false },
        AddressCase { "https:{web}/download", false },
        AddressCase { "", false },
        AddressCase { "https://{rel}/other/repository/releases", false },
        AddressCase { "https://{rel}/", false },
        AddressCase { "https://{rel}", false },
        AddressCase { "https://{rel}/evil/{prefix}", false },
        AddressCase { "https://{rel}/{prefix}../../evil/repository/releases", false },
        AddressCase { "https://{rel}/{prefix}%2e%2E/%2E./evil/repository/", false },
        AddressCase { "https://{rel}/{prefix}./x", false },
        AddressCase { "https://{web}.evil.example/", false },
        AddressCase { "https://evil.{web}/", false },
        AddressCase { "https://evil{bare}/", false },
        AddressCase { "https://{web}@evil.example/", false },
        AddressCase { "https://{web}:443@evil.example/", false },
        AddressCase { "https://user@{web}/", false },
        AddressCase { "https://{web}/$(touch pwned)", false },
        AddressCase { "https://{web}/`id`", false },
        AddressCase { "https://{web}/a\"b", false },
        AddressCase { "https://{web}/a\\b", false },
        AddressCase { "https://{web}/a b", false },
        AddressCase { "https://{web}/a\nb", false }));

TEST (SafeAddressRule, HostComparisonIgnoresCaseButThePathPrefixDoesNot)
{
    const auto upperWeb = testing::upperCase (site::vendorWebHost);
    const auto upperRelease = testing::upperCase (site::releaseHost);

    EXPECT_TRUE (isSafeDownloadAddress (juce::String ("https://" + upperWeb + "/Download")));
    EXPECT_TRUE (isSafeDownloadAddress (juce::String ("https://" + upperRelease + "/" + site::releasePathPrefix + "x")));
    EXPECT_FALSE (isSafeDownloadAddress (
        juce::String ("https://" + std::string (site::releaseHost) + "/" + testing::upperCase (site::releasePathPrefix) + "x")));
}

TEST (SiteAddresses, ManifestAndRootPageAreHttpsOnTheVendorsWebHost)
{
    EXPECT_EQ (manifestAddress(), juce::String ("https://") + site::vendorWebHost + "/version.json");
    EXPECT_EQ (rootPageAddress(), juce::String ("https://") + site::vendorWebHost + "/");
    EXPECT_TRUE (isSafeDownloadAddress (rootPageAddress()));
}

//==============================================================================
struct BodyCase
{
    const char* name;
    std::string body;   // with {web}, ...
    bool accepted;
    std::string version;
    std::string url;    // with {web}, ...; "root" for the root page
};

class ManifestValidation : public ::testing::TestWithParam<BodyCase> {};

TEST_P (ManifestValidation, KeepsOnlyAUsableVersionAndASafeAddress)
{
    const auto& c = GetParam();
    const auto body = withSiteHosts (c.body);
    const auto result = readManifest (body.data(), body.size());

    ASSERT_EQ (result.has_value(), c.accepted) << body;

    if (! c.accepted)
        return;

    EXPECT_EQ (result->version, juce::String (c.version));
    EXPECT_EQ (result->url, c.url == "root" ? rootPageAddress() : juce::String (withSiteHosts (c.url)));
}

const std::string twentyCharacters = "1.0.4.1234567890.999";
const std::string longPath = "https://{web}/" + std::string (300, 'p');

INSTANTIATE_TEST_SUITE_P (
    Bodies, ManifestValidation,
    ::testing::Values (
        BodyCase { "good", R"({"version":"1.0.4","url":"https://{web}/dl/1.0.4"})", true, "1.0.4", "https://{web}/dl/1.0.4" },
        BodyCase { "urlMissing", R"({"version":"1.0.4"})", true, "1.0.4", "root" },
        BodyCase { "urlHttp", R"({"version":"1.0.4","url":"http://{web}/dl"})", true, "1.0.4", "root" },
        BodyCase { "urlOtherHost", R"({"version":"1.0.4","url":"https://evil.example/dl"})", true, "1.0.4", "root" },
        BodyCase { "urlNotText", R"({"version":"1.0.4","url":17})", true, "1.0.4", "root" },
        BodyCase { "otherMembersIgnored", R"({"name":"x","version":"1.0.4","extra":[1,2]})", true, "1.0.4", "root" },
        BodyCase { "versionNumber", R"({"version":2})", true, "2", "root" },
        BodyCase { "twoDots", R"({"version":".."})", true, "..", "root" },
        BodyCase { "versionCut", R"({"version":")" + twentyCharacters + R"("})", true, twentyCharacters.substr (0, 16), "root" },
        BodyCase { "urlCut", R"({"version":"1.0.4","url":")" + longPath + R"("})", true, "1.0.4",
                   withSiteHosts (longPath).substr (0, 256) },
        BodyCase { "whitespace", " \n{ \"version\" : \"1.0.4\" }\n", true, "1.0.4", "root" },
        BodyCase { "versionMissing", R"({"url":"https://{web}/dl"})", false, "", "" },
        BodyCase { "versionEmpty", R"({"version":""})", false, "", "" },
        BodyCase { "versionDot", R"({"version":"."})", false, "", "" },
        BodyCase { "versionLetter", R"({"version":"1.0.4b"})", false, "", "" },
        BodyCase { "versionHyphen", R"({"version":"1.0-4"})", false, "", "" },
        BodyCase { "versionSpace", R"({"version":" 1.0.4"})", false, "", "" },
        BodyCase { "versionObject", R"({"version":{"major":1}})", false, "", "" },
        BodyCase { "topLevelArray", R"(["1.0.4"])", false, "", "" },
        BodyCase { "topLevelString", R"("1.0.4")", false, "", "" },
        BodyCase { "notJson", "version=1.0.4", false, "", "" },
        BodyCase { "truncatedJson", R"({"version":"1.0.4")", false, "", "" },
        BodyCase { "empty", "", false, "", "" },
        BodyCase { "invalidUtf8", "{\"version\":\"1.0.4\",\"n\":\"\xff\xfe\"}", false, "", "" },
        BodyCase { "zeroByte", std::string ("{\"version\":\"1.0.4\"}\0x", 21), false, "", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ManifestValidation, AcceptsAtMost2048Bytes)
{
    const auto largest = testing::manifestOfSize (2048);
    const auto tooLarge = testing::manifestOfSize (2049);
    ASSERT_EQ (largest.size(), 2048u);
    ASSERT_EQ (tooLarge.size(), 2049u);

    const auto accepted = readManifest (largest.data(), largest.size());
    ASSERT_TRUE (accepted.has_value());
    EXPECT_EQ (accepted->version, "1.0.4");
    EXPECT_FALSE (readManifest (tooLarge.data(), tooLarge.size()).has_value());
}
} // namespace
} // namespace vellanor
