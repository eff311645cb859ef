// Drives a RigLink from a thread of its own, so that a rig that answers slowly, or
// not at all, never holds up the main loop. The main thread only states what it
// wants (a frequency, a level); the worker brings the rig there. A newer wish
// replaces one not yet sent: only the latest frequency matters once calls move on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "scanner/rig_link.h"

class RigWorker {
  public:
    using Report = std::function<void(const std::string&)>;
    struct Options {
        // Time between attempts to open a rig that could not be opened or was lost.
        std::chrono::milliseconds reopenInterval{3000};
    };

    // Starts the thread, which opens the rig at once. Problems and recoveries go
    // to `report`, called on the worker's thread.
    RigWorker(std::unique_ptr<RigLink> link, Report report);
    RigWorker(std::unique_ptr<RigLink> link, Report report, Options options);
    // finish() with a short limit if it has not run.
    ~RigWorker();
    RigWorker(const RigWorker&) = delete;
    RigWorker& operator=(const RigWorker&) = delete;

    // Never block on the rig.
    void tune(std::uint64_t hz);
    void setLevel(RigLevel level, float value);

    // Wait until the first attempt to open the rig has ended; false on timeout.
    bool waitFirstOpen(std::chrono::milliseconds limit);
    // Wait until every wish so far has been dealt with; false on timeout.
    bool waitIdle(std::chrono::milliseconds limit);
    // Lets what is pending reach the rig for at most `limit`, then closes it and
    // ends the thread. A worker still stuck in the rig after that is left behind
    // (it holds its own state) rather than waited for.
    void finish(std::chrono::milliseconds limit);

    bool isOpen() const;
    // Frequencies the rig has taken, in order (tests and diagnostics).
    std::uint64_t tunesDone() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool finished_ = false;
};
