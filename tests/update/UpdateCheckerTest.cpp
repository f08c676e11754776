/*
 * Tests UpdateChecker against a LoopbackServer that replays canned HTTP replies by request path.
 * CheckerRig ties a server, a scratch settings file and a list of reports together. Each test
 * creates checkers from the rig, calls startCheck, and waits for the fetch to end and for its
 * posted result to be delivered. It then inspects the reports and a fresh read of the file.
 * ManifestFetch runs a table of replies, StartCheck covers when startCheck fetches or reports the
 * stored result instead, SilentServer covers a server that never answers, and the last tests cover
 * a result outliving its checker and the settings options.
 */
#include "LoopbackServer.h"
#include "ManifestText.h"
#include "TestSupport.h"

#include "editor/UpdateChecker.h"
#include "editor/UpdateManifest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellanor
{
namespace
{
using testing::httpResponse;
using testing::LoopbackServer;
using testing::withSiteHosts;

// Arguments of one onUpdateAvailable call, kept in arrival order in CheckerRig::reports.
struct Report
{
    juce::String version, url;
};

// One checker against a server of the test's own, with its settings file in a
// scratch directory, recording what it reports.
struct CheckerRig
{
    // Maps a request path to the reply the server sends for it, as built by httpResponse.
    explicit CheckerRig (std::map<std::string, std::string> responses)
        : server (std::move (responses))
    {
    }

    std::unique_ptr<UpdateChecker> makeChecker()
    {
        auto checker = std::make_unique<UpdateChecker> (server.address(), scratch.file());
        // The callback captures the rig, so every checker must be destroyed before its rig; the
        // tests keep checkers in inner scopes or declare them after the rig.
        checker->onUpdateAvailable = [this] (juce::String version, juce::String url) { reports.push_back ({ version, url }); };
        return checker;
    }

    // Waits for the fetch to end and for its posted result to be delivered.
    static void finishFetch (UpdateChecker& checker)
    {
        // A failed ASSERT here returns from this helper only; the calling test carries on.
        ASSERT_TRUE (testing::pumpUntil ([&] { return ! checker.isFetching(); }));
        // The fetch's result is delivered through the message loop, so reports and stored keys are
        // only settled after this.
        testing::deliverPostedMessages();
    }

    // The settings as a fresh reader of the file sees them.
    juce::StringPairArray stored() const
    {
        // A new reader on each call, independent of any checker's cached settings.
        juce::PropertiesFile file (scratch.file(), updateSettingsOptions());
        return file.getAllProperties();
    }

    void store (const juce::String& key, const juce::var& value)
    {
        // Saves at once, seeding the file before a checker opens it.
        juce::PropertiesFile file (scratch.file(), updateSettingsOptions());
        file.setValue (key, value);
        ASSERT_TRUE (file.save());
    }

    testing::ScratchDirectory scratch;
    LoopbackServer server;
    std::vector<Report> reports;
};

double nowSeconds()
{
    // Keeps the millisecond fraction; tests floor it where the stored time is in whole seconds.
    return (double) juce::Time::currentTimeMillis() / 1000.0;
}

//==============================================================================
struct FetchCase
{
    const char* name;
    std::map<std::string, std::string> responses; // bodies with {web}, ...
    // Whether lastCheckTime, latestKnown and latestUrl are expected in the file after the fetch.
    bool stored;
    std::string version;
    std::string url; // "root" for the root page
    // Whether onUpdateAvailable is expected exactly once, with version and url.
    bool reported;
};

std::map<std::string, std::string> manifestReply (const std::string& body, int status = 200)
{
    // Site host placeholders in the body are filled in before the reply is built.
    return { { "/version.json", httpResponse (status, withSiteHosts (body)) } };
}

std::map<std::string, std::string> manifestWithUrl (const std::string& url)
{
    return manifestReply (R"({"version":"1.0.4","url":")" + withSiteHosts (url) + R"("})");
}

// The vendor web host in capitals, to show a capitalised host is accepted and kept as sent.
const std::string upperWebHostUrl = "https://" + testing::upperCase (site::vendorWebHost) + "/Download";

class ManifestFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P (ManifestFetch, StoresAnAcceptedManifestAndReportsOnlyANewerVersion)
{
    const auto& c = GetParam();
    CheckerRig rig (c.responses);
    ASSERT_TRUE (rig.server.isListening());

    {
        auto checker = rig.makeChecker();
        // Floored because the stored time is whole seconds: a start at 100.7 s with 100 stored
        // would otherwise fail the lower bound.
        const auto before = std::floor (nowSeconds());
        checker->startCheck (false);
        CheckerRig::finishFetch (*checker);

        const auto stored = rig.stored();
        // "root" stands for rootPageAddress(), the address stored and reported when the manifest
        // gives no url or one that is not accepted.
        const auto expectedUrl = c.url == "root" ? rootPageAddress() : juce::String (withSiteHosts (c.url));

        if (c.stored)
        {
            EXPECT_EQ (stored["latestKnown"], juce::String (c.version));
            EXPECT_EQ (stored["latestUrl"], expectedUrl);
            const auto time = stored["lastCheckTime"].getDoubleValue();
            EXPECT_GE (time, before);
            EXPECT_LE (time, nowSeconds());
            EXPECT_EQ (time, std::floor (time)); // whole seconds
        }
        else
        {
            EXPECT_FALSE (stored.containsKey ("lastCheckTime"));
            EXPECT_FALSE (stored.containsKey ("latestKnown"));
            EXPECT_FALSE (stored.containsKey ("latestUrl"));
        }

        if (c.reported)
        {
            ASSERT_EQ (rig.reports.size(), 1u);
            EXPECT_EQ (rig.reports[0].version, juce::String (c.version));
            EXPECT_EQ (rig.reports[0].url, expectedUrl);
        }
        else
        {
            EXPECT_TRUE (rig.reports.empty());
        }
    }

    // Exactly one request: a redirect is not followed.
    EXPECT_EQ (rig.server.pathsRequested(), std::vector<std::string> { "/version.json" });
}

// Per the table below, 1.0.4 is reported as newer and 1.0.3 is not.
const std::string good = R"({"version":"1.0.4","url":"https://{web}/dl/1.0.4"})";

// Expected outcomes: a non-200 status or a redirect stores nothing; a 2048-byte body is accepted
// and a 2049-byte one rejected; non-JSON, a non-object, or a missing, empty, "." or lettered
// version is rejected, while ".." is stored; a 20-character version is stored cut to its first 16.
// An http, capital-scheme, outside-release-path or look-alike-host url is replaced by the root
// page, while a capital host, a port or a release tag page is kept.
INSTANTIATE_TEST_SUITE_P (
    Responses, ManifestFetch,
    ::testing::Values (
        FetchCase { "newer", manifestReply (good), true, "1.0.4", "https://{web}/dl/1.0.4", true },
        FetchCase { "equal", manifestReply (R"({"version":"1.0.3","url":"https://{web}/dl"})"), true, "1.0.3", "https://{web}/dl", false },
        FetchCase { "older", manifestReply (R"({"version":"0.9.9"})"), true, "0.9.9", "root", false },
        FetchCase { "status404", manifestReply (good, 404), false, "", "", false },
        FetchCase { "status500", manifestReply (good, 500), false, "", "", false },
        FetchCase { "redirect",
                    { { "/version.json", httpResponse (302, "", "Location: /moved.json\r\n") },
                      { "/moved.json", httpResponse (200, withSiteHosts (good)) } },
                    false, "", "", false },
        FetchCase { "body2048", { { "/version.json", httpResponse (200, testing::manifestOfSize (2048)) } }, true, "1.0.4", "https://{web}/dl", true },
        FetchCase { "body2049", { { "/version.json", httpResponse (200, testing::manifestOfSize (2049)) } }, false, "", "", false },
        FetchCase { "notJson", manifestReply ("<html>1.0.4</html>"), false, "", "", false },
        FetchCase { "topLevelNotObject", manifestReply (R"(["1.0.4"])"), false, "", "", false },
        FetchCase { "versionMissing", manifestReply (R"({"url":"https://{web}/dl"})"), false, "", "", false },
        FetchCase { "versionEmpty", manifestReply (R"({"version":""})"), false, "", "", false },
        FetchCase { "versionDot", manifestReply (R"({"version":"."})"), false, "", "", false },
        FetchCase { "versionTwoDots", manifestReply (R"({"version":".."})"), true, "..", "root", false },
        FetchCase { "versionLetter", manifestReply (R"({"version":"1.0.4a"})"), false, "", "", false },
        FetchCase { "version20Characters", manifestReply (R"({"version":"1.0.4.1234567890.999"})"), true, "1.0.4.1234567890", "root", true },
        FetchCase { "urlHttp", manifestWithUrl ("http://{web}/dl"), true, "1.0.4", "root", true },
        FetchCase { "urlSchemeCapitals", manifestWithUrl ("HTTPS://{web}/dl"), true, "1.0.4", "root", true },
        FetchCase { "urlHostCapitals", manifestWithUrl (upperWebHostUrl), true, "1.0.4", upperWebHostUrl, true },
        FetchCase { "urlWithPort", manifestWithUrl ("https://{web}:8443/dl"), true, "1.0.4", "https://{web}:8443/dl", true },
        FetchCase { "urlReleasePage", manifestWithUrl ("https://{rel}/{prefix}releases/tag/v1.0.4"), true, "1.0.4",
                    "https://{rel}/{prefix}releases/tag/v1.0.4", true },
        FetchCase { "urlOutsideReleasePath", manifestWithUrl ("https://{rel}/someone/else/releases"), true, "1.0.4", "root", true },
        FetchCase { "urlLookAlikeSubdomain", manifestWithUrl ("https://{web}.evil.example/dl"), true, "1.0.4", "root", true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A fetch is started exactly when the server sees a request.
class StartCheck : public ::testing::Test
{
protected:
    // Every StartCheck test's server answers with the good manifest.
    CheckerRig rig { manifestReply (good) };

    // Runs the check and reports whether it fetched.
    bool check (UpdateChecker& checker, bool force)
    {
        const auto requestsBefore = rig.server.requestsRead();
        checker.startCheck (force);
        CheckerRig::finishFetch (checker);
        // Comparing counts around the fetch tells whether this startCheck sent a request, whatever
        // earlier checks did.
        return rig.server.requestsRead() > requestsBefore;
    }
};

TEST_F (StartCheck, FirstOpeningWithoutSettingsFileFetches)
{
    ASSERT_FALSE (rig.scratch.file().exists());
    auto checker = rig.makeChecker();
    // No file means no stored time, so startCheck fetches and reports the newer version.
    EXPECT_TRUE (check (*checker, false));
    EXPECT_EQ (rig.reports.size(), 1u);
}

TEST_F (StartCheck, WithinADayOfAnAcceptedManifestReportsTheStoredResultAtOnce)
{
    {
        auto first = rig.makeChecker();
        ASSERT_TRUE (check (*first, false));
    }

    rig.reports.clear();
    // The first check stored a time of about now, well within a day.
    auto second = rig.makeChecker();
    const auto requestsBefore = rig.server.requestsRead();
    second->startCheck (false);

    // Reported inside startCheck, before any message is delivered.
    ASSERT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.reports[0].version, "1.0.4");
    EXPECT_EQ (rig.reports[0].url, juce::String (withSiteHosts ("https://{web}/dl/1.0.4")));
    EXPECT_FALSE (second->isFetching());
    testing::deliverPostedMessages();
    // Even after everything posted has been delivered, the server got no new request.
    EXPECT_EQ (rig.server.requestsRead(), requestsBefore);
}

TEST_F (StartCheck, StoredResultThatIsNotNewerIsNotReported)
{
    // Ten seconds old, within a day, so no fetch; the stored 1.0.3 is not newer, so no report
    // either.
    rig.store ("lastCheckTime", nowSeconds() - 10.0);
    rig.store ("latestKnown", "1.0.3");
    rig.store ("latestUrl", withSiteHosts ("https://{web}/dl").c_str());

    auto checker = rig.makeChecker();
    EXPECT_FALSE (check (*checker, false));
    EXPECT_TRUE (rig.reports.empty());
}

TEST_F (StartCheck, ADayOldResultFetchesAgain)
{
    // 86401 s is one day of 86400 s plus one, just past the limit, so the stored result is ignored
    // and fetched again.
    rig.store ("lastCheckTime", nowSeconds() - 86401.0);
    rig.store ("latestKnown", "1.0.9");

    auto checker = rig.makeChecker();
    EXPECT_TRUE (check (*checker, false));
    ASSERT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.reports[0].version, "1.0.4"); // the fetched one, not the stored one
}

TEST_F (StartCheck, StoredTimeInTheFutureMeansNoFetchButTheStoredResult)
{
    // Five days ahead counts as recent: no fetch, and the stored version is reported.
    rig.store ("lastCheckTime", nowSeconds() + 5.0 * 86400.0);
    rig.store ("latestKnown", "1.2");

    auto checker = rig.makeChecker();
    EXPECT_FALSE (check (*checker, false));
    ASSERT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.reports[0].version, "1.2");
    EXPECT_EQ (rig.reports[0].url, juce::String()); // no stored address
}

TEST_F (StartCheck, AutomaticChecksOffNeitherFetchesNorReportsButForceStillFetches)
{
    // With automatic checks off, a non-forced startCheck neither fetches nor reports the stored
    // result, even though it is recent.
    rig.store ("updatesEnabled", false);
    rig.store ("lastCheckTime", nowSeconds());
    rig.store ("latestKnown", "1.2");

    auto checker = rig.makeChecker();
    EXPECT_FALSE (check (*checker, false));
    EXPECT_TRUE (rig.reports.empty());

    // force overrides both the switch and the recent time.
    EXPECT_TRUE (check (*checker, true));
    ASSERT_EQ (rig.reports.size(), 1u);
    EXPECT_EQ (rig.reports[0].version, "1.0.4");

    // Storing the fetched result kept the switch as it was.
    const juce::PropertiesFile file (rig.scratch.file(), updateSettingsOptions());
    // The default is true, so false shows the stored off value survived.
    EXPECT_FALSE (file.getBoolValue ("updatesEnabled", true));
}

//==============================================================================
// A server that accepts the connection and never answers.
class SilentServer : public ::testing::Test
{
protected:
    // No paths are mapped, so the server reads requests but sends nothing back.
    CheckerRig rig { {} };

    void waitForRequest()
    {
        // One request read means the fetch is now blocked waiting for a reply.
        ASSERT_TRUE (testing::pumpUntil ([this] { return rig.server.requestsRead() >= 1; }));
    }
};

TEST_F (SilentServer, DestroyingTheCheckerMidFetchEndsItPromptlyAndStoresNothing)
{
    auto checker = rig.makeChecker();
    checker->startCheck (false);
    waitForRequest();
    ASSERT_TRUE (checker->isFetching());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destruction must not wait for the fetch's time-out; the budget below is 500 ms.
    checker.reset();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsedMs, 500.0);
    testing::deliverPostedMessages();
    EXPECT_TRUE (rig.reports.empty());
    // Nothing is stored from a fetch that was cut short.
    EXPECT_FALSE (rig.stored().containsKey ("lastCheckTime"));
}

TEST_F (SilentServer, StartingWhileAFetchRunsStartsNothingMore)
{
    auto checker = rig.makeChecker();
    checker->startCheck (true);
    waitForRequest();
    checker->startCheck (true);
    checker->startCheck (false);
    // Gives any second connection time to arrive before counting.
    juce::Thread::sleep (100);
    // Both repeated calls, forced or not, were ignored while the first fetch ran.
    EXPECT_EQ (rig.server.connectionsAccepted(), 1);
}

TEST_F (SilentServer, GivesUpAfterTheTimeOutWithoutStoringAnything)
{
    auto checker = rig.makeChecker();
    checker->startCheck (false);
    waitForRequest();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    CheckerRig::finishFetch (*checker);
    // The fetch gives up on its own within 7 s of the request being read.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 7000.0);
    EXPECT_TRUE (rig.reports.empty());
    EXPECT_FALSE (rig.stored().containsKey ("lastCheckTime"));

    // The next opening tries again.
    checker->startCheck (false);
    // No lastCheckTime was stored, so the next non-forced check fetches again.
    EXPECT_TRUE (checker->isFetching());
}

TEST (UpdateCheckerLifetime, AResultPostedBeforeTheCheckerWentIsDropped)
{
    CheckerRig rig (manifestReply (good));
    auto checker = rig.makeChecker();
    checker->startCheck (false);

    // Let the fetch finish and post its result without delivering it.
    for (int i = 0; i < 2000 && checker->isFetching(); ++i)
        juce::Thread::sleep (5);

    // Sleeping rather than pumping, for up to 2000 × 5 ms, lets the fetch end while its posted
    // result stays undelivered.
    ASSERT_FALSE (checker->isFetching());
    ASSERT_EQ (rig.server.requestsRead(), 1);
    // Destroyed with its result still queued; delivering it afterwards must neither report nor
    // store, so storing too waits for delivery.
    checker.reset();

    testing::deliverPostedMessages();
    EXPECT_TRUE (rig.reports.empty());
    EXPECT_FALSE (rig.stored().containsKey ("latestKnown"));
}

TEST (UpdateCheckerSettings, OptionsNameTheSharedVellanorSettingsFile)
{
    const auto options = updateSettingsOptions();
    EXPECT_EQ (options.applicationName, "Vellanor");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    // Changes are saved 3000 ms later unless a caller saves first.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.doNotSave);
    // The default file name is the application name plus the suffix.
    EXPECT_EQ (options.getDefaultFile().getFileName(), "Vellanor.settings");
}
} // namespace
} // namespace vellanor
