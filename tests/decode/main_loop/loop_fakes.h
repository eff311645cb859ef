// Stand-ins for the parts around the main loop: the key handler, the frequency
// plan, the slicer capture, a scanner that sends nothing, and an edge source that
// replays samples held in memory. The tracked system is the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw/edge_capture.h"
#include "input/edge_source.h"
#include "platform/clock.h"
#include "scanner/scanner.h"

struct HandledKey {
    int code;
    Seconds at;  // now when handled
};
extern std::vector<HandledKey> handledKeys;
// Where the fake key handler leaves the cursor.
extern int keyCursorRow, keyCursorColumn;
extern int mainMenuDraws;
void clearLoopFakes();

// A scanner model with no radio behind it.
class SilentScanner : public Scanner {
  public:
    void buildTuneCommand(ChannelRecord& r) override { r.tuneCommandLength = 0; }
};
extern SilentScanner silentScanner;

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
