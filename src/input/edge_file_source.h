// Recorded edges (TRACKEDGES): a file of little-endian 16-bit EdgeSample words
// without a header, replayed into the EdgeRing by the main loop a pass at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hw/edge_capture.h"
#include "input/edge_source.h"

class EdgeFileSource : public EdgeSource {
  public:
    explicit EdgeFileSource(const std::string& path);
    ~EdgeFileSource() override;
    EdgeFileSource(const EdgeFileSource&) = delete;
    EdgeFileSource& operator=(const EdgeFileSource&) = delete;

    bool isLive() const override { return false; }
    // Pushes the samples whose recorded time ends within the next maxTicks ticks;
    // a long interval is spread over as many passes as it lasts. Never pushes more
    // than the ring can take unread, so a replay loses nothing.
    std::uint64_t pump(std::uint64_t maxTicks) override;
    bool atEnd() const override;
    std::string error() const override { return error_; }

    std::uint64_t samplesPushed() const { return pushed_; }

  private:
    bool peek(EdgeSample& s);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
    std::uint64_t credit_ = 0;  // ticks of the next sample counted in earlier passes
    std::uint64_t pushed_ = 0;
};

// True for TRACKREPLAY=realtime (any case): replay paced as live.
bool realtimeReplayWanted(const char* trackReplay);

// Paces a replay: after every pass, how long to wait so that the recorded time
// consumed does not run ahead of the wall clock. Always zero when not real time.
class ReplayPacer {
  public:
    // The wall clock it paces against; tests give their own.
    using Clock = std::chrono::steady_clock::time_point (*)();

    explicit ReplayPacer(bool realtime, Clock clock = &std::chrono::steady_clock::now);
    void consumed(std::uint64_t ticks);
    std::chrono::microseconds delay() const;

  private:
    bool realtime_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t ticks_ = 0;
};
