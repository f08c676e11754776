// The editor's update check seen from a host: the built module is loaded from
// disk, its editor opened against a server that leaves the fetch stuck, closed,
// and the module unloaded at once. Runs in a private network where the
// vendor's host is this machine.
#include "HostedPlugin.h"

#include "../support/PrivateNetwork.h"
#include "../support/StuckServers.h"

#include <cstdlib>
#include <functional>

namespace juce
{
// JUCE's own step of the message loop; the build has no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using vellanor::testing::loadVellanor;

constexpr double connectionTimeoutMs = 5000.0;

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

struct StuckCase
{
    const char* name;
    bool nameLookup; // else the TLS handshake to the vendor's host is never answered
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
        const auto run = vellanor::testing::runInPrivateNetwork (juce::String (info->test_suite_name()) + "." + info->name(),
                                                                 hosts, "nameserver 127.0.0.1\n");

        if (! run.available)
            GTEST_SKIP() << "no user namespaces here";

        // A crash at or after the unload shows as a failed run.
        EXPECT_EQ (run.exitCode, 0) << run.output;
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

    juce::String error;
    auto plugin = loadVellanor (error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto start = nowMs();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil (reached, 4000));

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

    // Whatever still runs of the fetch ends now, with the module unloaded or
    // kept loaded for it; the run must survive that.
    juce::Thread::sleep ((int) juce::jmax (0.0, 3.0 * connectionTimeoutMs - (nowMs() - start)));
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Stuck, HostedUpdateCheck,
                          ::testing::Values (StuckCase { "tlsHandshakeUnanswered", false },
                                             StuckCase { "nameLookupUnanswered", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
