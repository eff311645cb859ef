#include "iq/iq_voice_tap.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "input/voice_source.h"
#include "iq/fm_receiver.h"
#include "iq/iq_sources.h"
#include "platform/platform_messages.h"
#include "startup/iq_settings.h"
#include "startup/linux_settings.h"

namespace {

// Audio beyond this waits unheard: a recorder that stops taking it (it never
// should) costs memory no further.
constexpr std::size_t kMostSamples = 16000 * 30;

std::atomic<bool> listening{false};
std::mutex lock;
std::vector<std::int16_t> waiting;
std::uint64_t dropped = 0;  // blocks, under the lock

class IqVoiceSource : public VoiceSource {
  public:
    explicit IqVoiceSource(int rate) : rate_(rate) {}
    ~IqVoiceSource() override { stop(); }
    bool isLive() const override { return true; }
    int sampleRate() const override { return rate_; }
    bool streamedWhereMade() const override { return true; }
    bool start(Deliver deliver) override {
        deliver_ = std::move(deliver);
        listening = true;
        return true;
    }
    void stop() override {
        listening = false;
        std::lock_guard<std::mutex> hold(lock);
        waiting.clear();
    }
    std::size_t deliver(std::size_t most) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            const std::size_t n = std::min(most, waiting.size());
            taken_.assign(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
            waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (taken_.empty()) return 0;
        if (deliver_) deliver_(taken_.data(), taken_.size());
        return taken_.size();
    }

  private:
    int rate_;
    Deliver deliver_;
    std::vector<std::int16_t> taken_;
};

}  // namespace

void iqVoiceTapPut(const float* samples, std::size_t count) {
    if (!listening.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (waiting.size() + count <= kMostSamples) {
            for (std::size_t i = 0; i < count; ++i)
                waiting.push_back(static_cast<std::int16_t>(
                    std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767)));
            return;
        }
        if (dropped++ != 0) return;
    }
    // Said once, as the live audio sources say it.
    platformWarning("TRACKVOICE=iq: the recorder fell behind the call audio; some was dropped");
}

std::unique_ptr<VoiceSource> makeIqVoiceSource(const Settings& settings, std::string& error) {
    IqSettings s;
    if (strcasecmp(settings.trackScan.c_str(), "IQ") != 0 || settings.iqSource.empty()) {
        error = "TRACKVOICE=iq: the calls' audio of the IQ receiver needs TRACKSCAN=IQ and TRACKIQ";
        return nullptr;
    }
    if (!readIqSettings(settings, s, error)) return nullptr;
    setIqVoiceWanted(true);
    const VoiceReceiver probe(s.sampleRate);
    return std::make_unique<IqVoiceSource>(static_cast<int>(std::lround(probe.audioRate())));
}
