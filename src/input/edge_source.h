// Where EdgeSamples come from when not from a serial slicer pin: recorded edge
// files and discriminator audio. Everything after the EdgeRing is the same
// whatever feeds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class EdgeSource {
  public:
    virtual ~EdgeSource() = default;

    // Live sources feed the ring from their own thread (start/stop); file sources
    // are pumped by the main loop a pass at a time, so a replay is deterministic.
    virtual bool isLive() const = 0;

    // Live sources: start the feeding thread. False (with error()) if it cannot run.
    virtual bool start() { return true; }
    virtual void stop() {}

    // File sources: push samples covering at most maxTicks timer ticks of recorded
    // time into the ring; returns the ticks of recorded time consumed (0 at the end).
    virtual std::uint64_t pump(std::uint64_t maxTicks) {
        (void)maxTicks;
        return 0;
    }

    // Live sources whose thread queues audio: hands what is queued to the audio
    // path, in the main loop. True when something was handed on.
    virtual bool deliver() { return false; }

    // The source has ended (end of file, stream closed) or failed.
    virtual bool atEnd() const = 0;

    // A descriptor that becomes readable when the source may have data, or -1.
    virtual int waitFd() const { return -1; }

    // Why the source failed or ended early, naming the setting; empty when fine.
    virtual std::string error() const { return {}; }

    // For a source that ended without an error but should not have (a pipe of
    // live audio that closed): what to tell on a terminal; empty for none.
    virtual std::string endNotice() const { return {}; }
};
