// The web view's HTTP server: one page (built into the program), a JSON API,
// a Server-Sent Events stream, actions that need a token, and call recordings
// by their id. It runs on threads of its own and reads only the WebHub; the
// model is reached through the WebActionQueue, which the main thread serves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class WebHub;
class WebActionQueue;
class WebConnections;
class GuardedHttpServer;

struct WebServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (tests)
    std::string token;
    int maxStreams = 32;    // event streams open at once; more are refused with 503
    int maxDownloads = 48;  // recordings sent at once; more are refused with 503
    // Database pages written at once; more are refused with 503 at once rather
    // than queued, so that a flood of them cannot keep the page waiting.
    int maxListPages = 2;
    // Streams and downloads hold a thread each, so more than both together: the
    // rest answer the page while they are all held.
    int threads = 128;
    // Names besides the listen address and localhost that requests may give as
    // their Host (TRACKHTTPHOSTS): any other is refused, so that a web site whose
    // name was pointed at this address (DNS rebinding) cannot read it.
    std::vector<std::string> hostNames;
    int perAddress = 12;  // connections at once from one client address
    std::chrono::milliseconds requestDeadline{10000};  // to send a request's headers and body
};

// "[HOST:]PORT" as TRACKHTTP gives it; false with a reason when it is not one.
bool parseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);
// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);
// Whether a request naming `hostHeader` as its Host is for this server: the
// listen address itself, any address when it listens on all of them, a
// loopback name, or one of `names`; the port is not compared.
bool hostAllowed(const std::string& hostHeader, const std::string& listenHost,
                 const std::vector<std::string>& names);
// 32 hexadecimal digits from the system's random source.
std::string randomToken();

class WebServer {
  public:
    WebServer(WebHub& hub, WebActionQueue& actions, WebServerConfig config);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving; false with the reason when the address cannot be used.
    bool start(std::string& error);
    void stop();
    int port() const { return port_; }

    // Where the recording with this id is on disk, if it is one the program made.
    using RecordingLookup = std::function<std::optional<std::string>(const std::string& id)>;
    void setRecordingLookup(RecordingLookup lookup);

  private:
    void routes();
    bool authorised(const std::string* header) const;

    WebHub& hub_;
    WebActionQueue& actions_;
    WebServerConfig config_;
    std::unique_ptr<WebConnections> connections_;
    std::unique_ptr<GuardedHttpServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> streams_{0};
    std::atomic<int> downloads_{0};
    std::atomic<int> listPages_{0};
    RecordingLookup recordings_;
};
