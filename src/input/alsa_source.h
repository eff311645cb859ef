// A sound card through ALSA (signed 16-bit at TRACKAUDIORATE, the first
// channel), fed into the ring from a thread of its own. A card that stops
// delivering is reported; one that fails (unplugged) is let go and opened
// again every alsaReopenInterval(), so the source itself never ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "input/edge_source.h"
#include "input/slicer_feed.h"

class AlsaSource : public EdgeSource {
  public:
    // Opens the capture device. Null with `error` naming TRACKAUDIO if it cannot
    // be opened or set up (or ALSA is not built in).
    static std::unique_ptr<AlsaSource> open(const std::string& device, int sampleRate, int bitRate,
                                            std::string& error);
    ~AlsaSource() override;

    bool isLive() const override { return true; }
    bool start() override;
    void stop() override;
    bool atEnd() const override { return failed_.load(); }
    std::string error() const override;

    int sampleRate() const { return rate_.load(); }
    std::uint64_t samplesReceived() const { return samplesReceived_.load(); }

  private:
    AlsaSource() = default;
    void run();
    void fail(const std::string& text);
    // The capture thread opens the device again after a failure.
    bool reopen();

    std::string setting_;
    std::string device_;
    int requestedRate_ = 0;
    int bitRate_ = 0;
    std::atomic<int> rate_{0};
    void* pcm_ = nullptr;  // snd_pcm_t
    unsigned channels_ = 1;
    std::unique_ptr<SlicerFeed> feed_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> samplesReceived_{0};
    mutable std::mutex errorLock_;
    std::string error_;
};

// How often a failed sound card is opened again (5 s).
std::chrono::milliseconds alsaReopenInterval();
void setAlsaReopenInterval(std::chrono::milliseconds interval);
