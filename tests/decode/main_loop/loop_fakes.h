// Stand-ins for the parts around the main loop: the key handler, the patch
// sweep, the frequency plan, the slicer capture, and an edge source that replays
// samples held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw/edge_capture.h"
#include "input/edge_source.h"
#include "platform/clock.h"

struct HandledKey {
    int code;
    Seconds at;  // now when handled
};
extern std::vector<HandledKey> handledKeys;
// Where the fake key handler leaves the cursor.
extern int keyCursorRow, keyCursorColumn;
extern std::vector<Seconds> sweepTimes;  // now of every patch sweep
extern int mainMenuDraws;
void clearLoopFakes();

class MemorySource : public EdgeSource {
  public:
    explicit MemorySource(std::vector<EdgeSample> samples, bool live = false)
        : samples_(std::move(samples)), live_(live) {}
    bool isLive() const override { return live_; }
    std::uint64_t pump(std::uint64_t maxTicks) override;
    bool atEnd() const override { return next_ >= samples_.size(); }
    std::string error() const override { return error_; }

    std::string error_;
    std::uint64_t largestRequest = 0;
    int pumps = 0;

  private:
    std::vector<EdgeSample> samples_;
    std::size_t next_ = 0;
    bool live_;
};

// Idle line: samples of `ticks` each for `seconds` of recorded time.
std::vector<EdgeSample> steadyEdges(double seconds, int ticks = 1193);
