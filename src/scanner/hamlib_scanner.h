// Any receiver the Hamlib library knows, and the SDR programs behind a rigctl
// server. A channel's prebuilt command is its frequency; selecting the channel
// hands that frequency to a worker thread, which tunes the rig (and sets FM)
// through the library, so a slow or silent rig never holds up the main loop.
#pragma once

#include <cstdint>
#include <memory>

#include "scanner/rig_worker.h"
#include "scanner/scanner.h"

class HamlibScanner : public Scanner {
  public:
    // `port` is kept as the scanner's port but never written: the rig is
    // reached through `link`. Waits briefly for the first attempt to open the
    // rig, so that a rig that cannot be opened is reported at start.
    HamlibScanner(ComPort* port, std::unique_ptr<RigLink> link,
                  RigWorker::Report report = defaultReport(),
                  RigWorker::Options options = RigWorker::Options{});
    ~HamlibScanner() override;

    // The frequency in Hz as nine digits of text ("851012500"), so the channel
    // counts as one the rig can be tuned to.
    void buildTuneCommand(ChannelRecord& r) override;
    void setVolume(int level) override;
    void setSquelch(int level) override;
    // Lets what was asked last (the park frequency at exit) reach the rig, for a
    // bounded time, and closes it.
    void shutdown() override;
    void sendTune(const ChannelRecord& r) override;
    // Shows the worker's news on the response line.
    void poll() override;

    RigWorker& worker() { return *worker_; }

    // Problems go where the other platform warnings go.
    static RigWorker::Report defaultReport();

  private:
    std::unique_ptr<RigWorker> worker_;
};

// The model table's HAMLIB row: the rig of TRACKHAMLIBMODEL at TRACKHAMLIBDEV, at
// `rate` when not 0. A build without Hamlib says so and gives a NullScanner.
Scanner* makeHamlibScanner(ComPort* port, double rate);
