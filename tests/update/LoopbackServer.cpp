#include "LoopbackServer.h"

namespace vellanor::testing
{
namespace
{
constexpr int lifetimeMs = 30000;
constexpr int requestReadTimeoutMs = 2000;

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}
} // namespace

std::string httpResponse (int status, const std::string& body, const std::string& extraHeaders)
{
    return "HTTP/1.1 " + std::to_string (status) + " " + reasonPhrase (status) + "\r\n"
           + "Content-Type: application/json\r\n"
           + "Content-Length: " + std::to_string (body.size()) + "\r\n"
           + extraHeaders
           + "Connection: close\r\n\r\n"
           + body;
}

LoopbackServer::LoopbackServer (std::map<std::string, std::string> responsesByPath)
    : juce::Thread ("LoopbackServer"), responses (std::move (responsesByPath))
{
    listening = listener.createListener (0, "127.0.0.1");
    boundPort = listening ? listener.getBoundPort() : 0;

    if (listening)
        startThread();
}

LoopbackServer::~LoopbackServer()
{
    signalThreadShouldExit();
    stopThread (5000);
    listener.close();
}

juce::String LoopbackServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + path;
}

std::vector<std::string> LoopbackServer::pathsRequested() const
{
    const juce::ScopedLock sl (pathLock);
    return paths;
}

void LoopbackServer::run()
{
    const auto endTime = juce::Time::getMillisecondCounter() + (juce::uint32) lifetimeMs;

    while (! threadShouldExit() && juce::Time::getMillisecondCounter() < endTime)
    {
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            continue;

        ++accepted;
        serve (*client);

        if (client->isConnected())
            heldOpen.push_back (std::move (client));
    }

    for (auto& socket : heldOpen)
        socket->close();
}

void LoopbackServer::serve (juce::StreamingSocket& client)
{
    std::string request;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) requestReadTimeoutMs;

    while (request.find ("\r\n\r\n") == std::string::npos
           && juce::Time::getMillisecondCounter() < deadline && ! threadShouldExit())
    {
        if (client.waitUntilReady (true, 20) != 1)
            continue;

        char buffer[1024];
        const auto n = client.read (buffer, (int) sizeof (buffer), false);

        if (n <= 0)
            return;

        request.append (buffer, (size_t) n);
    }

    // "GET /path HTTP/1.1"
    const auto firstSpace = request.find (' ');
    const auto secondSpace = request.find (' ', firstSpace + 1);

    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return;

    const auto path = request.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    ++requests;

    {
        const juce::ScopedLock sl (pathLock);
        paths.push_back (path);
    }

    const auto found = responses.find (path);

    if (found == responses.end())
        return; // held open, never answered

    client.write (found->second.data(), (int) found->second.size());
    client.close();
}
} // namespace vellanor::testing
