// Raw signed 16-bit little-endian mono audio in UDP datagrams, as SDR programs
// stream it, fed into the ring from a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "input/edge_source.h"
#include "input/slicer_feed.h"

class UdpSource : public EdgeSource {
  public:
    // Binds host:port (the loopback address when host is empty; port 0 picks a
    // free one). Null with `error` naming `setting` if the socket cannot be bound.
    static std::unique_ptr<UdpSource> open(const std::string& host, int port, int sampleRate,
                                           int bitRate, const std::string& setting,
                                           std::string& error);
    ~UdpSource() override;

    bool isLive() const override { return true; }
    bool start() override;
    void stop() override;
    bool atEnd() const override { return failed_.load(); }
    std::string error() const override;

    int boundPort() const { return boundPort_; }
    std::uint64_t samplesReceived() const { return samplesReceived_.load(); }

  private:
    UdpSource(int sampleRate, int bitRate) : feed_(sampleRate, bitRate) {}
    void run();
    void fail(const std::string& text);

    int socket_ = -1;
    int boundPort_ = 0;
    std::string setting_;
    SlicerFeed feed_;  // used by the thread only
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> samplesReceived_{0};
    mutable std::mutex errorLock_;
    std::string error_;
};
