#pragma once

// Runs a test again inside a network of its own: a user, mount and network
// namespace (unshare) that holds nothing but loopback, with its own hosts file
// and resolver settings bind-mounted over the system's. Whatever a test there
// sends, it reaches 127.0.0.1 or nothing.
#include <juce_core/juce_core.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vellanor::testing
{
inline constexpr const char* privateNetworkVariable = "VELLANOR_PRIVATE_NETWORK";

// True in the copy of the test program that runInPrivateNetwork started.
inline bool inPrivateNetwork()
{
    return std::getenv (privateNetworkVariable) != nullptr;
}

// A new network namespace starts with loopback down.
inline bool bringUpLoopback()
{
    const auto fd = ::socket (AF_INET, SOCK_DGRAM, 0);

    if (fd < 0)
        return false;

    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    auto up = ::ioctl (fd, SIOCGIFFLAGS, &request) == 0;

    if (up)
    {
        request.ifr_flags = (short) (request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl (fd, SIOCSIFFLAGS, &request) == 0;
    }

    ::close (fd);
    return up;
}

struct PrivateNetworkRun
{
    bool available = false; // namespaces could be made here
    int exitCode = -1;      // 128 + the signal for a run that crashed
    juce::String output;

    // The run got as far as gtest's summary with its one test passed: a run
    // that crashed, was skipped or matched no test is not a pass.
    bool passedOneTest() const
    {
        return exitCode == 0 && output.contains ("[  PASSED  ] 1 test.") && ! output.contains ("[  SKIPPED ]");
    }
};

// Runs this program's tests matching gtestFilter in a private network whose
// /etc/hosts and /etc/resolv.conf hold the given texts, and waits for them.
inline PrivateNetworkRun runInPrivateNetwork (const juce::String& gtestFilter,
                                              const juce::String& hosts,
                                              const juce::String& resolverSettings,
                                              const juce::StringArray& extraArguments = {})
{
    PrivateNetworkRun run;

    {
        juce::ChildProcess probe;

        if (! probe.start (juce::StringArray { "unshare", "-Urnm", "true" }, 0) || ! probe.waitForProcessToFinish (10000)
            || probe.getExitCode() != 0)
            return run;
    }

    run.available = true;

    const juce::TemporaryFile hostsFile (".hosts"), resolverFile (".resolv");
    hostsFile.getFile().replaceWithText (hosts, false, false, "\n");
    resolverFile.getFile().replaceWithText (resolverSettings, false, false, "\n");

    // The shell stays to report how the program ended: JUCE's ChildProcess
    // gives exit code 0 for a child killed by a signal, and the shell turns
    // that into 128 + the signal.
    const juce::String script = "mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/resolv.conf && shift 2 && "
                                + juce::String (privateNetworkVariable) + "=1 \"$@\"; exit $?";

    juce::StringArray arguments { "unshare", "-Urnm", "sh", "-c", script, "sh",
                                  hostsFile.getFile().getFullPathName(), resolverFile.getFile().getFullPathName(),
                                  juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                  "--gtest_filter=" + gtestFilter };
    arguments.addArray (extraArguments);

    juce::ChildProcess child;

    if (! child.start (arguments))
        return run;

    run.output = child.readAllProcessOutput();

    if (child.waitForProcessToFinish (60000))
        run.exitCode = (int) child.getExitCode();
    else
        child.kill();

    return run;
}
} // namespace vellanor::testing
