/*
 * Tests the update menu the editor builds: which items it shows, what choosing each one does to
 * the settings file, the checker and the version link, and how a newer version, fetched or stored,
 * turns the link into a notice. EditorRig keeps the link, download address and flag, wires the
 * checker's onUpdateAvailable to showUpdateAvailable, and drives menu results through
 * handleUpdateMenuResult with an opener that only records. Tests that fetch point the checker at a
 * LoopbackServer serving a manifest and must call finishFetch before checking the link. Each test
 * gets its own scratch settings file.
 */
#include "LoopbackServer.h"
#include "ManifestText.h"
#include "TestSupport.h"

#include "editor/UpdateMenu.h"

#include <gtest/gtest.h>

namespace vellanor
{
namespace
{
using testing::httpResponse;
using testing::withSiteHosts;

// The link's starting colour; tests compare against it to show that no notice has replaced the
// version text.
constexpr juce::uint32 versionColour = 0xffbdb298;

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Flattens a menu into its items in order and fails the test on any separator, section header or
// submenu, so the indices the tests use are menu positions.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_FALSE (item.isSeparator || item.isSectionHeader || item.subMenu != nullptr);
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }

    return items;
}

// Checks one item in full. Every item is expected enabled, so only the tick varies, and the text
// is streamed into failures to name the item.
void expectItem (const MenuItem& item, int id, const char* text, bool ticked)
{
    EXPECT_EQ (item.id, id);
    EXPECT_EQ (item.text, text);
    EXPECT_TRUE (item.enabled) << text;
    EXPECT_EQ (item.ticked, ticked) << text;
}

// The editor's side of the update menu: its link, download address and flag,
// wired to the checker as the editor wires them.
struct EditorRig
{
    // With no manifest given, the checker points at loopback port 1, for tests that expect no
    // fetch or put up a notice by hand.
    explicit EditorRig (const juce::File& settingsFile, const juce::String& manifest = "http://127.0.0.1:1/version.json")
        : checker (manifest, settingsFile)
    {
        versionLink.setButtonText ("v" JucePlugin_VersionString);
        versionLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (versionColour));
        // A reported version and address go straight to showUpdateAvailable, which updates the
        // link, downloadUrl and updateAvailable together; a menu built afterwards reads the flag.
        checker.onUpdateAvailable = [this] (juce::String version, juce::String url)
        {
            showUpdateAvailable (versionLink, downloadUrl, updateAvailable, version, url);
        };
    }

    // Builds a fresh menu on each call, so it reflects the checker's setting and the flag at that
    // moment.
    std::vector<MenuItem> menu() const { return itemsOf (createUpdateMenu (checker, updateAvailable)); }

    void choose (int result)
    {
        // The opener only records the URL as text, so Download can be checked without launching
        // anything.
        handleUpdateMenuResult (result, checker, downloadUrl, [this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    }

    void finishFetch()
    {
        // Fails the test if the fetch never ends, then delivers messages posted meanwhile so their
        // effects on the link are in place for the checks.
        ASSERT_TRUE (testing::pumpUntil ([this] { return ! checker.isFetching(); }));
        testing::deliverPostedMessages();
    }

    juce::String linkText() const { return versionLink.getButtonText(); }
    juce::uint32 linkColour() const { return versionLink.findColour (juce::HyperlinkButton::textColourId).getARGB(); }

    juce::HyperlinkButton versionLink;
    juce::String downloadUrl;
    bool updateAvailable = false;
    // Declared after the fields its callback writes, so those are constructed before it and
    // destroyed after it.
    UpdateChecker checker;
    std::vector<juce::String> opened;
};

bool storedUpdatesEnabled (const juce::File& file)
{
    // Reads what is on disk through updateSettingsOptions; a missing key fails the test instead of
    // quietly returning the true fallback.
    juce::PropertiesFile reader (file, updateSettingsOptions());
    EXPECT_TRUE (reader.containsKey (updateKeys::updatesEnabled));
    return reader.getBoolValue (updateKeys::updatesEnabled, true);
}

std::map<std::string, std::string> manifestOf (const char* version, int status = 200)
{
    // Routes /version.json to a response with the given status and a manifest naming the version
    // and a download url. The url passes through withSiteHosts, as in the expectations, so both
    // sides match.
    return { { "/version.json",
               httpResponse (status, withSiteHosts (std::string (R"({"version":")") + version + R"(","url":"https://{web}/dl"})")) } };
}

class UpdateMenu : public ::testing::Test
{
protected:
    testing::ScratchDirectory scratch;
};

TEST_F (UpdateMenu, FirstClickWithoutSettingsOrNoticeShowsTwoItemsTheFirstTicked)
{
    EditorRig editor (scratch.file());
    const auto items = editor.menu();

    // With no settings file, automatic checks count as on and there is no notice, so only items 1
    // and 2 appear.
    ASSERT_EQ (items.size(), 2u);
    expectItem (items[0], 1, "Check for updates automatically", true);
    expectItem (items[1], 2, "Check now", false);
}

TEST_F (UpdateMenu, FirstItemTogglesAutomaticChecksAndWritesTheFileEachTime)
{
    EditorRig editor (scratch.file());

    // Starting from on, the first choice turns checks off and the second turns them back on, each
    // written to the file at once.
    editor.choose (checkAutomaticallyItem);
    EXPECT_FALSE (storedUpdatesEnabled (scratch.file()));
    EXPECT_FALSE (editor.menu()[0].ticked);

    editor.choose (checkAutomaticallyItem);
    EXPECT_TRUE (storedUpdatesEnabled (scratch.file()));
    EXPECT_TRUE (editor.menu()[0].ticked);

    // Nothing else changes: no check, no notice.
    EXPECT_FALSE (editor.checker.isFetching());
    EXPECT_EQ (editor.linkText(), "v1.0.3");
    EXPECT_EQ (editor.linkColour(), versionColour);
}

TEST_F (UpdateMenu, CheckNowThatFindsANewerVersionTurnsTheLinkIntoTheNotice)
{
    testing::LoopbackServer server (manifestOf ("1.0.4"));
    EditorRig editor (scratch.file(), server.address());

    // Check now fetches from the server; 1.0.4 beats the built 1.0.3, so the notice replaces the
    // version text.
    editor.choose (checkNowItem);
    editor.finishFetch();

    EXPECT_EQ (editor.linkText(), "UPDATE 1.0.4 AVAILABLE");
    EXPECT_EQ (editor.linkColour(), updateNoticeColour);

    const auto items = editor.menu();
    ASSERT_EQ (items.size(), 3u);
    // The third item appears only once a notice is up.
    expectItem (items[2], 3, "Download update...", false);

    editor.choose (downloadUpdateItem);
    // Download opens the manifest's url exactly as served.
    EXPECT_EQ (editor.opened, std::vector<juce::String> { juce::String (withSiteHosts ("https://{web}/dl")) });
}

TEST_F (UpdateMenu, CheckNowRunsEvenWithAutomaticChecksOffAndARecentCheck)
{
    testing::LoopbackServer server (manifestOf ("1.1"));
    {
        // Settings written before the editor exists: checks off and a check made just now.
        juce::PropertiesFile file (scratch.file(), updateSettingsOptions());
        file.setValue (updateKeys::updatesEnabled, false);
        // The check time is stored in seconds, converted from the millisecond clock.
        file.setValue (updateKeys::lastCheckTime, (double) juce::Time::currentTimeMillis() / 1000.0);
        ASSERT_TRUE (file.save());
    }

    EditorRig editor (scratch.file(), server.address());
    editor.choose (checkNowItem);
    editor.finishFetch();
    // Exactly one request shows that the menu's check ignores both settings.
    EXPECT_EQ (server.requestsRead(), 1);
    EXPECT_EQ (editor.linkText(), "UPDATE 1.1 AVAILABLE");
}

// One server answer that must leave the editor untouched; name becomes the test's suffix.
struct UnchangedCase
{
    const char* name;
    const char* version;
    int status;
};

class CheckNowWithoutNewerVersion : public ::testing::TestWithParam<UnchangedCase>
{
protected:
    testing::ScratchDirectory scratch;
};

TEST_P (CheckNowWithoutNewerVersion, LeavesTheLinkAndTheMenuAsTheyWere)
{
    testing::LoopbackServer server (manifestOf (GetParam().version, GetParam().status));
    EditorRig editor (scratch.file(), server.address());

    editor.choose (checkNowItem);
    editor.finishFetch();

    EXPECT_EQ (server.requestsRead(), 1);
    EXPECT_EQ (editor.linkText(), "v1.0.3");
    EXPECT_EQ (editor.linkColour(), versionColour);
    EXPECT_FALSE (editor.updateAvailable);
    EXPECT_EQ (editor.menu().size(), 2u);
}

// An equal version, an older version, and a newer version behind HTTP 500 each count as nothing
// newer.
INSTANTIATE_TEST_SUITE_P (Results, CheckNowWithoutNewerVersion,
                          ::testing::Values (UnchangedCase { "builtIn", "1.0.3", 200 },
                                             UnchangedCase { "older", "0.9", 200 },
                                             UnchangedCase { "failed", "1.0.4", 500 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UpdateMenu, CheckNowWhileAFetchRunsStartsNothingMore)
{
    // A server given no routes; the test only needs its first request read while the fetch is
    // still running.
    testing::LoopbackServer silent ({});
    EditorRig editor (scratch.file(), silent.address());

    editor.choose (checkNowItem);
    ASSERT_TRUE (testing::pumpUntil ([&] { return silent.requestsRead() >= 1; }));
    editor.choose (checkNowItem);
    // Gives a second fetch time to connect before counting; one accepted connection means the
    // second Check now started nothing.
    juce::Thread::sleep (100);
    EXPECT_EQ (silent.connectionsAccepted(), 1);
}

TEST_F (UpdateMenu, ANoticeWithoutAnAddressKeepsADownloadItemThatDoesNothing)
{
    {
        // A recent check with a known later version but no stored download address.
        juce::PropertiesFile file (scratch.file(), updateSettingsOptions());
        file.setValue (updateKeys::lastCheckTime, (double) juce::Time::currentTimeMillis() / 1000.0);
        file.setValue (updateKeys::latestKnown, "2.0");
        ASSERT_TRUE (file.save());
    }

    EditorRig editor (scratch.file());
    // With the recent check time, startCheck(false) shows the stored version at once; the link is
    // read without pumping any messages.
    editor.checker.startCheck (false);
    EXPECT_EQ (editor.linkText(), "UPDATE 2.0 AVAILABLE");
    ASSERT_EQ (editor.menu().size(), 3u);

    editor.choose (downloadUpdateItem);
    // The download item stays, but with no address the opener is never called.
    EXPECT_TRUE (editor.opened.empty());
}

TEST_F (UpdateMenu, DismissingOrAnUnknownResultChangesNothing)
{
    EditorRig editor (scratch.file());
    // Puts up a notice by hand, so a stray download choice would have an address to open.
    showUpdateAvailable (editor.versionLink, editor.downloadUrl, editor.updateAvailable, "1.0.4", "https://x.invalid/");

    // 0 is what a dismissed menu returns; 4 and -1 match no item.
    for (auto result : { 0, 4, -1 })
        editor.choose (result);

    // No settings file means none of these results saved anything.
    EXPECT_FALSE (scratch.file().exists());
    EXPECT_FALSE (editor.checker.isFetching());
    EXPECT_TRUE (editor.opened.empty());
    EXPECT_EQ (editor.linkText(), "UPDATE 1.0.4 AVAILABLE");
}

TEST_F (UpdateMenu, ALaterReportReplacesTheNoticeAndItsAddress)
{
    EditorRig editor (scratch.file());
    showUpdateAvailable (editor.versionLink, editor.downloadUrl, editor.updateAvailable, "1.0.4", "https://a.invalid/");
    // The second report overwrites both the text and the address, so Download must use the newer
    // one.
    showUpdateAvailable (editor.versionLink, editor.downloadUrl, editor.updateAvailable, "1.0.5", "https://b.invalid/");

    EXPECT_EQ (editor.linkText(), "UPDATE 1.0.5 AVAILABLE");
    editor.choose (downloadUpdateItem);
    EXPECT_EQ (editor.opened, std::vector<juce::String> { "https://b.invalid/" });
}

TEST_F (UpdateMenu, TurningChecksOffKeepsTheShownNoticeButTheNextEditorShowsNone)
{
    {
        juce::PropertiesFile file (scratch.file(), updateSettingsOptions());
        file.setValue (updateKeys::lastCheckTime, (double) juce::Time::currentTimeMillis() / 1000.0);
        file.setValue (updateKeys::latestKnown, "1.0.4");
        file.setValue (updateKeys::latestUrl, withSiteHosts ("https://{web}/dl").c_str());
        ASSERT_TRUE (file.save());
    }

    EditorRig open (scratch.file());
    open.checker.startCheck (false);
    ASSERT_EQ (open.linkText(), "UPDATE 1.0.4 AVAILABLE");

    // Turns automatic checks off, since they start on, while a notice is shown.
    open.choose (checkAutomaticallyItem);
    // The notice already on screen stays, along with its download item.
    EXPECT_EQ (open.linkText(), "UPDATE 1.0.4 AVAILABLE");
    EXPECT_EQ (open.menu().size(), 3u);

    EditorRig next (scratch.file());
    // A fresh editor with checks off neither fetches nor shows the stored version.
    next.checker.startCheck (false);
    EXPECT_FALSE (next.checker.isFetching());
    EXPECT_EQ (next.linkText(), "v1.0.3");
    EXPECT_EQ (next.menu().size(), 2u);
    EXPECT_FALSE (next.menu()[0].ticked);
}

TEST (UpdateNotice, JoinsTheVersionIntoTheNoticeText)
{
    // The version is inserted as given, however long it is.
    EXPECT_EQ (updateNoticeText ("1.0.4"), "UPDATE 1.0.4 AVAILABLE");
    EXPECT_EQ (updateNoticeText ("1.0.4.1234567890"), "UPDATE 1.0.4.1234567890 AVAILABLE");
}
} // namespace
} // namespace vellanor
