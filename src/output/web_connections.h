// The web server's guard over its connections, so that no client can hold the
// server: at most so many connections at once from one address (more are
// answered 503 and closed), and a deadline for each request's headers and body
// (a connection that has not sent its request in time is shut). A request that
// streams (events, a recording) is marked busy and is bounded by the write
// timeout and its own checks instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class WebConnections {
  public:
    using Clock = std::chrono::steady_clock;

    WebConnections(int perAddress, std::chrono::milliseconds requestDeadline);
    ~WebConnections();
    WebConnections(const WebConnections&) = delete;
    WebConnections& operator=(const WebConnections&) = delete;

    // A server thread takes a new connection: false (and nothing held) when its
    // address has as many open as it may. The connection is the calling thread's
    // until release().
    bool admit(int socket);
    void release();

    // The calling thread's connection: a streaming answer begins (no deadline),
    // or an answer was written (the next request on it has a new deadline).
    static void busy();
    static void answered();
    // Bytes written to the calling thread's connection that its client has not
    // taken yet; 0 when unknown.
    static std::size_t unsent();

    // Connections open now from this address (tests).
    int openFrom(const std::string& address) const;

    struct Entry;  // one connection

  private:
    void watch();

    const int perAddress_;
    const std::chrono::milliseconds deadline_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> perAddressOpen_;
    std::set<Entry*> entries_;
    bool stopping_ = false;
    std::thread watcher_;
};
