// A sound card through ALSA (signed 16-bit at TRACKAUDIORATE, the first
// channel), fed into the ring from a thread of its own. A card that stops
// delivering is reported; one that fails (unplugged) is let go and opened
// again every alsaReopenInterval(), so the source itself never ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "input/live_audio_source.h"

class AlsaSource : public LiveAudioSource {
  public:
    // Opens the capture device. Null with `error` naming the setting (`variable`,
    // TRACKAUDIO unless told) if it cannot be opened or set up, gives less than
    // `minRate`, or ALSA is not built in.
    static std::unique_ptr<AlsaSource> open(const std::string& device, int sampleRate, int bitRate,
                                            std::string& error,
                                            const std::string& variable = "TRACKAUDIO",
                                            int minRate = AudioSlicer::kMinSampleRate);
    ~AlsaSource() override;

    int sampleRate() const { return rate_.load(); }

  private:
    AlsaSource(const std::string& setting, int bitRate) : LiveAudioSource(setting, bitRate) {}
    bool beginCapture() override;
    void capture() override;
    // The capture thread opens the device again after a failure.
    bool reopen();

    std::string device_;
    int requestedRate_ = 0;
    int minRate_ = AudioSlicer::kMinSampleRate;
    std::string variable_ = "TRACKAUDIO";
    std::atomic<int> rate_{0};
    void* pcm_ = nullptr;  // snd_pcm_t
    unsigned channels_ = 1;
};

// How often a failed sound card is opened again (5 s).
std::chrono::milliseconds alsaReopenInterval();
void setAlsaReopenInterval(std::chrono::milliseconds interval);
