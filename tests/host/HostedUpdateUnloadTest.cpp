// The editor's update check seen from a host: the built module is loaded from
// disk, its editor opened against a server that leaves the fetch stuck, closed,
// and the module unloaded at once. Runs in a private network where the
// vendor's host is this machine.
#include "HostedPlugin.h"

#include "../support/PrivateNetwork.h"
#include "../support/StuckServers.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

namespace juce
{
// JUCE's own step of the message loop; the build has no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using vellanor::testing::loadVellanor;

constexpr double connectionTimeoutMs = 5000.0;

// The private network's resolver asks a name server that never answers and
// gives up after timeout x attempts: long enough to outlast the unload's wait
// for a fetch, so the name lookup is still running when the module goes.
constexpr int resolverTimeoutSeconds = 4;
constexpr int resolverAttempts = 2;
constexpr double nameLookupMs = 1000.0 * resolverTimeoutSeconds * resolverAttempts;

// How long the editor stays open with its fetch stuck: a fetch that the
// connection time-out ends then ends well inside the unload's wait.
constexpr double stuckBeforeClosingMs = 1000.0;

static_assert (nameLookupMs > stuckBeforeClosingMs + connectionTimeoutMs + 1500.0);

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = nowMs() + timeoutMs;

    while (! condition())
    {
        if (nowMs() > end)
            return false;

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (2);
    }

    return true;
}

// The threads of this process, by id.
std::set<juce::String> runningThreads()
{
    std::set<juce::String> ids;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName());

    return ids;
}

int threadsStartedSince (const std::set<juce::String>& before)
{
    const auto now = runningThreads();
    return (int) std::count_if (now.begin(), now.end(), [&] (const auto& id) { return before.count (id) == 0; });
}

bool moduleIsMapped()
{
    const auto moduleName = juce::File (VELLANOR_VST3_MODULE_FILE).getFileName();
    juce::StringArray maps;
    maps.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    for (const auto& line : maps)
        if (line.endsWith ("/" + moduleName))
            return true;

    return false;
}

struct StuckCase
{
    const char* name;
    // Else the TLS handshake to the vendor's host is never answered, which the
    // connection time-out ends within the unload's wait.
    bool nameLookup;
};

class HostedUpdateCheck : public ::testing::TestWithParam<StuckCase> {};

TEST_P (HostedUpdateCheck, ClosingTheEditorAndUnloadingAtOnceNeitherWaitsNorCrashes)
{
    const auto& c = GetParam();

    if (! vellanor::testing::inPrivateNetwork())
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto hosts = juce::String ("127.0.0.1 localhost\n")
                           + (c.nameLookup ? "" : "127.0.0.1 " VELLANOR_VENDOR_WEB_HOST "\n");
        const auto resolver = "nameserver 127.0.0.1\noptions timeout:" + juce::String (resolverTimeoutSeconds)
                              + " attempts:" + juce::String (resolverAttempts) + "\n";
        const auto run = vellanor::testing::runInPrivateNetwork (juce::String (info->test_suite_name()) + "." + info->name(),
                                                                 hosts, resolver);

        if (! run.available)
            GTEST_SKIP() << "no user namespaces here";

        // A crash at or after the unload shows as a failed run.
        EXPECT_TRUE (run.passedOneTest()) << "exit code " << run.exitCode << "\n" << run.output;
        return;
    }

    ASSERT_TRUE (vellanor::testing::bringUpLoopback());

    // No settings file: automatic checks are on.
    const auto home = juce::File::createTempFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    std::unique_ptr<vellanor::testing::SilentNameServer> names;
    std::unique_ptr<vellanor::testing::StallingServer> server;
    std::function<bool()> reached;

    if (c.nameLookup)
    {
        names = std::make_unique<vellanor::testing::SilentNameServer>();
        ASSERT_TRUE (names->isListening());
        reached = [&] { return names->queries() > 0; };
    }
    else
    {
        server = std::make_unique<vellanor::testing::StallingServer> (std::string(), 443);
        ASSERT_NE (server->port(), 0);
        reached = [&] { return server->bytesReceived() > 0; };
    }

    // Whatever the plug-in starts runs on threads this process did not have before.
    const auto threadsBefore = runningThreads();

    juce::String error;
    auto plugin = loadVellanor (error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil (reached, 4000));
    const auto stuckAt = nowMs();
    const auto queriesWhenStuck = names != nullptr ? names->queries() : 0;
    pumpUntil ([&] { return nowMs() - stuckAt >= stuckBeforeClosingMs; }, (int) stuckBeforeClosingMs + 1000);

    const auto closeStart = nowMs();
    editor.reset();
    EXPECT_LT (nowMs() - closeStart, 100.0);

    // Releasing the last instance ends the module's JUCE; the host's shutdown
    // then releases the factory and unloads the module.
    const auto unloadStart = nowMs();
    plugin.reset();
    juce::DeletedAtShutdown::deleteAll();
    const auto unloadMs = nowMs() - unloadStart;
    EXPECT_LT (unloadMs, connectionTimeoutMs + 1000.0);

    const auto leftRunning = threadsStartedSince (threadsBefore);

    if (c.nameLookup)
    {
        // The fetch still waits on the name server; the code it returns to
        // must stay, and the run must live until that fetch has ended.
        EXPECT_GT (leftRunning, 0) << "the name lookup ended before the unload";
        EXPECT_TRUE (moduleIsMapped()) << "unloaded while a fetch of it still runs";
        EXPECT_TRUE (pumpUntil ([&] { return threadsStartedSince (threadsBefore) == 0; },
                                (int) (nameLookupMs - (nowMs() - stuckAt)) + 5000))
            << threadsStartedSince (threadsBefore) << " threads of the plug-in still run";
        EXPECT_GE (nowMs() - stuckAt, nameLookupMs - 1000.0) << "the fetch did not wait for the resolver to give up";
        EXPECT_GT (names->queries(), queriesWhenStuck) << "the resolver never asked again";
    }
    else
    {
        EXPECT_EQ (leftRunning, 0);
        EXPECT_FALSE (moduleIsMapped()) << "kept loaded with no fetch running";
    }

    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Stuck, HostedUpdateCheck,
                          ::testing::Values (StuckCase { "tlsHandshakeUnanswered", false },
                                             StuckCase { "nameLookupUnanswered", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
