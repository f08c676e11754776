#include "TestSupport.h"

#include "editor/SiteSettings.h"
#include "editor/UpdateChecker.h"
#include "editor/VellanorEditor.h"
#include "processor/VellanorProcessor.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/StuckServers.h"

#include <gtest/gtest.h>

#include <memory>

namespace vellanor
{
namespace
{
enum class Phase
{
    nameLookup,
    tcpConnect,
    tlsHandshake,
    headers,
    body
};

struct StuckCase
{
    const char* name;
    Phase phase;
    // The whole editor, reaching the built-in address in a private network;
    // otherwise a checker with a loopback address of the test's own.
    bool editor;
};

// How long closing may take: the stuck fetch it must not wait for lasts seconds.
#ifndef VELLANOR_CLOSE_BUDGET_MS
 #define VELLANOR_CLOSE_BUDGET_MS 100.0
#endif

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int runningFetches()
{
    return UpdateFetches::getInstance()->numRunning();
}

// A server stuck at the case's phase, and how to tell the fetch has reached it.
struct StuckEndpoint
{
    explicit StuckEndpoint (Phase phase, int port)
    {
        switch (phase)
        {
            case Phase::nameLookup:
                names = std::make_unique<testing::SilentNameServer>();
                address = "https://" + juce::String (site::vendorWebHost) + "/version.json";
                reached = [this] { return names->queries() > 0; };
                break;

            case Phase::tcpConnect:
                backlog = std::make_unique<testing::BacklogFullListener> (port);
                address = "https://127.0.0.1:" + juce::String (backlog->port()) + "/version.json";
                // Nothing shows a pending connection; give it time to be sent.
                reached = [start = nowMs()] { return nowMs() - start > 300.0; };
                break;

            case Phase::tlsHandshake:
            case Phase::headers:
                server = std::make_unique<testing::StallingServer> (std::string(), port);
                address = juce::String (phase == Phase::tlsHandshake ? "https" : "http") + "://127.0.0.1:"
                          + juce::String (server->port()) + "/version.json";
                reached = [this] { return server->bytesReceived() > 0; };
                break;

            case Phase::body:
                server = std::make_unique<testing::StallingServer> (
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"version\":\"1.0",
                    port);
                address = "http://127.0.0.1:" + juce::String (server->port()) + "/version.json";
                reached = [this] { return server->bytesReceived() > 0; };
                break;
        }
    }

    bool ready() const
    {
        return names != nullptr ? names->isListening()
                                : backlog != nullptr ? backlog->isStuck() : server->port() != 0;
    }

    std::unique_ptr<testing::SilentNameServer> names;
    std::unique_ptr<testing::BacklogFullListener> backlog;
    std::unique_ptr<testing::StallingServer> server;
    juce::String address;
    std::function<bool()> reached;
};

class StuckFetch : public ::testing::TestWithParam<StuckCase> {};

TEST_P (StuckFetch, ClosingDoesNotWaitAndTheFetchEndsOnItsOwn)
{
    const auto& c = GetParam();
    const auto privateNetwork = c.editor || c.phase == Phase::nameLookup;

    if (privateNetwork && ! testing::inPrivateNetwork())
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The vendor's host is this machine, except for the name lookup,
        // which goes to a name server that never answers.
        const auto hosts = juce::String ("127.0.0.1 localhost\n")
                           + (c.phase == Phase::nameLookup ? "" : "127.0.0.1 " + juce::String (site::vendorWebHost) + "\n");
        const auto run = testing::runInPrivateNetwork (juce::String (info->test_suite_name()) + "." + info->name(),
                                                       hosts, "nameserver 127.0.0.1\n");

        if (! run.available)
            GTEST_SKIP() << "no user namespaces here";

        EXPECT_TRUE (run.passedOneTest()) << "exit code " << run.exitCode << "\n" << run.output;
        return;
    }

    if (privateNetwork)
    {
        ASSERT_TRUE (testing::bringUpLoopback());
    }

    // Fetches left by earlier tests end once their servers have gone.
    ASSERT_TRUE (testing::pumpUntil ([] { return runningFetches() == 0; }, 3 * updateConnectionTimeoutMs));
    StuckEndpoint endpoint (c.phase, c.editor ? 443 : 0);
    ASSERT_TRUE (endpoint.ready());

    testing::ScratchDirectory scratch;
    std::vector<juce::String> reports;
    std::unique_ptr<VellanorProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<UpdateChecker> checker;
    std::unique_ptr<testing::PrivateHome> home;

    const auto start = nowMs();

    if (c.editor)
    {
        home = std::make_unique<testing::PrivateHome> ("vellanor-stuck-fetch");
        juce::PropertiesFile settings (updateSettingsOptions());
        settings.setValue (updateKeys::updatesEnabled, true);
        ASSERT_TRUE (settings.save());

        processor = std::make_unique<VellanorProcessor>();
        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
    }
    else
    {
        checker = std::make_unique<UpdateChecker> (endpoint.address, scratch.file());
        checker->onUpdateAvailable = [&] (juce::String version, juce::String) { reports.push_back (version); };
        checker->startCheck (false);
    }

    ASSERT_TRUE (testing::pumpUntil (endpoint.reached, 4000));
    ASSERT_EQ (runningFetches(), 1);

    const auto closeStart = nowMs();
    editor.reset();
    checker.reset();
    EXPECT_LT (nowMs() - closeStart, VELLANOR_CLOSE_BUDGET_MS);

    // Left to itself, the fetch gives up within the connection time-out; a
    // name lookup ends when the system's resolver gives up (glibc's default:
    // two tries of five seconds), which JUCE's fetch has to wait for.
    const auto bound = c.phase == Phase::nameLookup ? 2.0 * updateConnectionTimeoutMs + 3000.0
                                                    : updateConnectionTimeoutMs + 2500.0;
    EXPECT_TRUE (testing::pumpUntil ([] { return runningFetches() == 0; }, 3 * updateConnectionTimeoutMs));
    EXPECT_LT (nowMs() - start, bound);

    testing::deliverPostedMessages();
    EXPECT_TRUE (reports.empty());
    EXPECT_FALSE (scratch.file().exists());
}

INSTANTIATE_TEST_SUITE_P (
    Phases, StuckFetch,
    ::testing::Values (StuckCase { "editorNameLookup", Phase::nameLookup, true },
                       StuckCase { "editorTcpConnectPending", Phase::tcpConnect, true },
                       StuckCase { "editorTlsHandshakeUnanswered", Phase::tlsHandshake, true },
                       StuckCase { "tcpConnectPending", Phase::tcpConnect, false },
                       StuckCase { "tlsHandshakeUnanswered", Phase::tlsHandshake, false },
                       StuckCase { "headersNeverSent", Phase::headers, false },
                       StuckCase { "bodyStalled", Phase::body, false }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace vellanor
