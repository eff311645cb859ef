// The web view's HTTP server: one page (built into the program), a JSON API,
// a Server-Sent Events stream, actions that need a token, and call recordings
// by their id. It runs on threads of its own and reads only the WebHub; the
// model is reached through the WebActionQueue, which the main thread serves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class WebHub;
class WebActionQueue;
namespace httplib {
class Server;
}

struct WebServerConfig {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (tests)
    std::string token;
    int maxStreams = 32;  // event streams open at once; more are refused with 503
    int threads = 48;     // streams hold a thread each, so more than maxStreams
};

// "[HOST:]PORT" as TRACKHTTP gives it; false with a reason when it is not one.
bool parseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);
// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);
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
    bool authorised(const std::string& header) const;

    WebHub& hub_;
    WebActionQueue& actions_;
    WebServerConfig config_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> streams_{0};
    RecordingLookup recordings_;
};
