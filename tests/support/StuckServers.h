#pragma once

// Loopback servers that leave a client stuck at one step of a fetch. POSIX
// sockets, since JUCE's listener has no way to leave its backlog full.
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

namespace vellanor::testing
{
inline int loopbackSocket (int type, int port)
{
    const auto fd = ::socket (AF_INET, type, 0);

    if (fd < 0)
        return -1;

    const int on = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

// Returns the port actually bound, or 0 when getsockname fails; callers treat 0 as no server.
inline int boundPortOf (int fd)
{
    sockaddr_in address {};
    socklen_t size = sizeof (address);
    return ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) == 0 ? ntohs (address.sin_port) : 0;
}

// Started with a non-blocking connect; true once the connection is made.
inline bool connectsWithin (int port, int timeoutMs)
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
    ::fcntl (fd, F_SETFL, O_NONBLOCK);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const auto started = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));

    pollfd p { fd, POLLOUT, 0 };
    // A loopback connect may finish at once (0) or report EINPROGRESS; in that case POLLOUT within
    // the timeout means the handshake completed. Any other error counts as not connected.
    const auto connected = started == 0 || (errno == EINPROGRESS && ::poll (&p, 1, timeoutMs) == 1 && (p.revents & POLLOUT) != 0);
    ::close (fd);
    return connected;
}

// A listener that never accepts, its queue filled by connections of its own,
// so a further client's connection attempt stays pending.
class BacklogFullListener
{
public:
    // A backlog of 0 asks for the smallest queue the kernel allows. At most 8 rounds follow, and
    // each first checks that a connection still completes within 200 ms, then opens a filler that
    // is kept open so its slot stays taken.
    explicit BacklogFullListener (int port = 0)
    {
        listener = loopbackSocket (SOCK_STREAM, port);

        if (listener < 0 || ::listen (listener, 0) != 0)
            return;

        boundPort = boundPortOf (listener);

        for (int i = 0; i < 8 && connectsWithin (boundPort, 200); ++i)
            fillers.push_back (openFiller());
    }

    ~BacklogFullListener()
    {
        for (auto fd : fillers)
            ::close (fd);

        if (listener >= 0)
            ::close (listener);
    }

    // The queue is full once a new connection stays pending.
    bool isStuck() const { return boundPort != 0 && ! connectsWithin (boundPort, 300); }
    int port() const { return boundPort; }

private:
    // Non-blocking connect whose completion is not awaited: the socket is returned at once and
    // occupies the listener's queue for as long as it stays open.
    int openFiller() const
    {
        const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) boundPort);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::fcntl (fd, F_SETFL, O_NONBLOCK);
        ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        return fd;
    }

    // -1 and 0 mark a listener that failed to bind or listen, and isStuck is then false.
    int listener = -1;
    int boundPort = 0;
    std::vector<int> fillers;
};

// Accepts connections, reads what arrives, sends reply once the first bytes
// have come (nothing when it is empty) and then holds the connection open.
class StallingServer : private juce::Thread
{
public:
    // With an empty reply the server only reads. The thread starts only after listen succeeds, so
    // port() stays 0 on failure.
    explicit StallingServer (std::string replyToSend = {}, int port = 0)
        : juce::Thread ("StallingServer"), reply (std::move (replyToSend))
    {
        listener = loopbackSocket (SOCK_STREAM, port);

        if (listener >= 0 && ::listen (listener, 16) == 0)
        {
            boundPort = boundPortOf (listener);
            startThread();
        }
    }

    // The thread is stopped first, so run no longer touches clients while they are being closed.
    ~StallingServer() override
    {
        stopThread (5000);

        for (auto fd : clients)
            ::close (fd);

        if (listener >= 0)
            ::close (listener);
    }

    int port() const { return boundPort; }
    int connections() const { return accepted.load(); }
    int bytesReceived() const { return received.load(); }

private:
    void run() override
    {
        // replied[k] belongs to clients[k]: both grow together on accept, and fds[i] maps to index
        // i-1 because fds[0] is the listener.
        std::vector<bool> replied;

        while (! threadShouldExit())
        {
            std::vector<pollfd> fds { { listener, POLLIN, 0 } };

            for (auto fd : clients)
                fds.push_back ({ fd, POLLIN, 0 });

            // The 20 ms timeout bounds how long it takes run to see threadShouldExit after
            // stopThread is called.
            if (::poll (fds.data(), (nfds_t) fds.size(), 20) <= 0)
                continue;

            if ((fds[0].revents & POLLIN) != 0)
            {
                const auto client = ::accept (listener, nullptr, nullptr);

                if (client >= 0)
                {
                    clients.push_back (client);
                    replied.push_back (false);
                    ++accepted;
                }
            }

            // Only clients that existed before this poll are in fds; a client accepted in this
            // round is polled from the next round on.
            for (size_t i = 1; i < fds.size(); ++i)
            {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;

                char buffer[4096];
                const auto n = ::read (fds[i].fd, buffer, sizeof (buffer));

                if (n > 0)
                {
                    received += (int) n;

                    // The reply goes out once per connection, after that connection's first bytes
                    // arrive; after that the connection is only read, never written to.
                    if (! replied[i - 1] && ! reply.empty())
                        ::write (fds[i].fd, reply.data(), reply.size());

                    replied[i - 1] = true;
                }
            }
        }
    }

    const std::string reply;
    int listener = -1;
    int boundPort = 0;
    std::vector<int> clients;
    // Atomics, because the test thread reads them while run updates them.
    std::atomic<int> accepted { 0 }, received { 0 };
};

// A name server on 127.0.0.1:53 that reads every query and answers none.
class SilentNameServer : private juce::Thread
{
public:
    SilentNameServer() : juce::Thread ("SilentNameServer")
    {
        // Binding a port below 1024 needs privilege. On failure fd stays -1, isListening is false
        // and no thread starts.
        fd = loopbackSocket (SOCK_DGRAM, 53);

        if (fd >= 0)
            startThread();
    }

    ~SilentNameServer() override
    {
        stopThread (5000);

        if (fd >= 0)
            ::close (fd);
    }

    bool isListening() const { return fd >= 0; }
    int queries() const { return received.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd p { fd, POLLIN, 0 };

            if (::poll (&p, 1, 20) == 1)
            {
                char buffer[2048];

                // Each datagram read counts as one query; nothing is sent back, so a resolver
                // waits out its own timeout.
                if (::recv (fd, buffer, sizeof (buffer), 0) > 0)
                    ++received;
            }
        }
    }

    int fd = -1;
    std::atomic<int> received { 0 };
};
} // namespace vellanor::testing
