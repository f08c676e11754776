#include "ModuleHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::atomic<int> displayConnections { 0 };

// An X display's sockets: /tmp/.X11-unix/X<n>, named or abstract, or TCP port 6000 + n.
bool isDisplaySocket (const sockaddr* address, socklen_t length)
{
    if (address == nullptr)
        return false;

    if (address->sa_family == AF_UNIX)
    {
        const auto* unixAddress = reinterpret_cast<const sockaddr_un*> (address);
        const auto pathBytes = length > offsetof (sockaddr_un, sun_path) ? length - offsetof (sockaddr_un, sun_path) : 0;
        const std::string path (unixAddress->sun_path, std::min<std::size_t> (pathBytes, sizeof (unixAddress->sun_path)));
        return path.find (".X11-unix/X") != std::string::npos;
    }

    auto isXPort = [] (unsigned port) { return port >= 6000 && port < 6064; };

    if (address->sa_family == AF_INET)
        return isXPort (ntohs (reinterpret_cast<const sockaddr_in*> (address)->sin_port));

    if (address->sa_family == AF_INET6)
        return isXPort (ntohs (reinterpret_cast<const sockaddr_in6*> (address)->sin6_port));

    return false;
}
} // namespace

// The module (through Xlib and xcb, which it loads) binds to this connect: an
// attempt to reach an X display is counted and refused, so a real X server on
// the machine is never touched; every other connection goes through.
extern "C" int connect (int fd, const sockaddr* address, socklen_t length)
{
    if (isDisplaySocket (address, length))
    {
        ++displayConnections;
        errno = ECONNREFUSED;
        return -1;
    }

    return (int) syscall (SYS_connect, fd, address, length);
}

namespace vellanor::testing
{
namespace
{
// What a headless host does with the plug-in: load, prepare, process with
// MIDI, save its state. Then, where asked, what a host showing the editor
// does first: create its view. Exits with 0 if no display was contacted
// before the editor and, where an editor was made, it was then.
[[noreturn]] void runHeadlessSession (bool thenMakeAnEditor)
{
    Vst3Module module (moduleFile());
    PluginInstance plugin (module);

    if (! plugin.isValid() || ! plugin.prepare ({ 2, 2 }, 48000.0, 512))
    {
        std::fprintf (stderr, "the plug-in did not load: %s\n", plugin.error().c_str());
        std::_Exit (100);
    }

    std::vector<std::vector<float>> channels (4, std::vector<float> (512, 0.1f));
    std::vector<float*> inputs { channels[0].data(), channels[1].data() };
    std::vector<float*> outputs { channels[2].data(), channels[3].data() };
    EventList events;

    for (int block = 0; block < 20; ++block)
    {
        events.clear();
        events.noteOn (block, 40 + block, 0.8f);
        plugin.process (inputs, outputs, 512, &events);
    }

    if (plugin.saveState().empty())
    {
        std::fprintf (stderr, "no state was saved\n");
        std::_Exit (101);
    }

    plugin.release();
    const int beforeEditor = displayConnections.load();
    std::fprintf (stderr, "display connections attempted: %d\n", beforeEditor);

    if (! thenMakeAnEditor)
        std::_Exit (beforeEditor == 0 ? 0 : 1);

    // The display is only deferred: the first editor still opens it.
    auto* view = plugin.createEditorView();
    const int withEditor = displayConnections.load();
    std::fprintf (stderr, "with an editor: %d\n", withEditor);
    if (view != nullptr)
        view->release();

    std::_Exit (beforeEditor == 0 && view != nullptr && withEditor > 0 ? 0 : 1);
}

struct HeadlessPlan
{
    const char* display; // null: DISPLAY unset
    bool thenMakeAnEditor;
};

void PrintTo (const HeadlessPlan& plan, std::ostream* out)
{
    *out << "DISPLAY " << (plan.display == nullptr ? "unset" : "\"" + std::string (plan.display) + "\"")
         << (plan.thenMakeAnEditor ? ", then an editor" : "");
}

class ModuleHeadlessTest : public ::testing::TestWithParam<HeadlessPlan>
{
};

// Each session runs in a fresh process, so nothing an earlier test loaded
// stands in for what this load does.
TEST_P (ModuleHeadlessTest, NoDisplayIsContactedBeforeAnEditor)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto plan = GetParam();
    const char* display = plan.display;
    const char* previous = std::getenv ("DISPLAY");
    const std::string saved = previous != nullptr ? previous : "";

    if (display == nullptr)
        unsetenv ("DISPLAY");
    else
        setenv ("DISPLAY", display, 1);

    EXPECT_EXIT (runHeadlessSession (plan.thenMakeAnEditor), ::testing::ExitedWithCode (0),
                 "display connections attempted: 0");

    if (previous != nullptr)
        setenv ("DISPLAY", saved.c_str(), 1);
    else
        unsetenv ("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P (Displays, ModuleHeadlessTest,
                          ::testing::Values (HeadlessPlan { nullptr, false }, HeadlessPlan { "", false },
                                             HeadlessPlan { ":93", false }, HeadlessPlan { ":93", true }),
                          [] (const auto& info)
                          {
                              const char* display = info.param.display;
                              std::string name = display == nullptr ? "DisplayUnset" : (*display == '\0' ? "DisplayEmpty" : "DisplaySet");
                              return name + (info.param.thenMakeAnEditor ? "_ThenAnEditor" : "");
                          });
} // namespace
} // namespace vellanor::testing
