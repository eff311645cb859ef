// What every live IQ source shares (an rtl_tcp server, a dongle through
// librtlsdr, a SoapySDR device): a thread that opens the device, reads its
// samples through the IQ pipeline and queues the control channel's audio for
// the main loop's audio path; and the recovery of a lost device: said once,
// opened again every iqReopenInterval(), said again when samples come back.
// A source supplies only the opening, the reading and the closing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/live_audio_source.h"
#include "iq/iq_pipeline.h"

class IqLiveSource : public LiveAudioSource {
  public:
    ~IqLiveSource() override;

    const IqPipeline& pipeline() const { return *pipeline_; }
    // Times the device was opened, and lost, so far.
    int opens() const { return opens_.load(); }

  protected:
    IqLiveSource(std::string setting, int bitRate, std::unique_ptr<IqPipeline> pipeline);

    // Thread side. Opens the device and sets it up; false with `why` (said
    // after the setting) when it cannot be had now.
    virtual bool openDevice(std::string& why) = 0;
    // Reads what the device has into `out` (appended), waiting up to about
    // 100 ms; false with `why` when the device is lost.
    virtual bool readDevice(std::vector<Iq>& out, std::string& why) = 0;
    virtual void closeDevice() = 0;
    // What sends, as the rate warning names it, and what it sends a sample:
    // a server's bytes ("the rtl_tcp server", 2, "B") or a device's samples.
    struct RateUnit {
        std::string source;
        double perSample;
        std::string unit;
    };
    virtual RateUnit rateUnit() const { return {"the device", 1, "S"}; }

  private:
    void capture() override;
    void received(const std::vector<Iq>& samples);

    std::unique_ptr<IqPipeline> pipeline_;
    int audioRate_;
    std::vector<std::int16_t> pcm_;
    std::atomic<int> opens_{0};
};

// How often a lost or absent device is tried again (5 s; shorter in tests).
std::chrono::milliseconds iqReopenInterval();
void setIqReopenInterval(std::chrono::milliseconds interval);
