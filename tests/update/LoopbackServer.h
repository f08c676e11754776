#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellanor::testing
{
// A complete HTTP/1.1 response with a body and Connection: close.
std::string httpResponse (int status, const std::string& body, const std::string& extraHeaders = {});

// A tiny HTTP server on 127.0.0.1 at a free port, serving canned responses by
// request path. A path without a response is accepted and never answered.
// It stops itself after a bounded lifetime, and when destroyed.
class LoopbackServer : private juce::Thread
{
public:
    explicit LoopbackServer (std::map<std::string, std::string> responsesByPath);
    ~LoopbackServer() override;

    bool isListening() const { return listening; }
    int port() const { return boundPort; }
    juce::String address (const juce::String& path = "/version.json") const;

    int connectionsAccepted() const { return accepted.load(); }
    int requestsRead() const { return requests.load(); }
    std::vector<std::string> pathsRequested() const;

private:
    void run() override;
    void serve (juce::StreamingSocket&);

    std::map<std::string, std::string> responses;
    juce::StreamingSocket listener;
    bool listening = false;
    int boundPort = 0;
    std::atomic<int> accepted { 0 }, requests { 0 };
    std::vector<std::unique_ptr<juce::StreamingSocket>> heldOpen;
    mutable juce::CriticalSection pathLock;
    std::vector<std::string> paths;
};
} // namespace vellanor::testing
