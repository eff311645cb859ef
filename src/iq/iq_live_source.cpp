#include "iq/iq_live_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "input/audio_watch.h"
#include "input/rate_watch.h"

namespace {
std::atomic<std::int64_t> reopenMs{5000};
constexpr auto kNap = std::chrono::milliseconds(100);  // a stop is seen within this
}  // namespace

std::chrono::milliseconds iqReopenInterval() {
    return std::chrono::milliseconds(reopenMs.load());
}

void setIqReopenInterval(std::chrono::milliseconds interval) {
    reopenMs.store(interval.count() > 0 ? interval.count() : 1);
}

IqLiveSource::IqLiveSource(std::string setting, int bitRate, std::unique_ptr<IqPipeline> pipeline)
    : LiveAudioSource(std::move(setting), bitRate),
      pipeline_(std::move(pipeline)),
      audioRate_(static_cast<int>(std::lround(pipeline_->audioRate()))) {}

IqLiveSource::~IqLiveSource() {
    stop();
}

void IqLiveSource::received(const std::vector<Iq>& samples) {
    pipeline_->feed(samples.data(), samples.size());
    const std::vector<float>& audio = pipeline_->audio();
    pcm_.resize(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        pcm_[i] = static_cast<std::int16_t>(std::lround(std::clamp(audio[i], -1.0f, 1.0f) * 32767));
    queue(pcm_.data(), pcm_.size(), audioRate_);
}

void IqLiveSource::capture() {
    using Clock = std::chrono::steady_clock;
    AudioWatch watch(setting_);
    const RateUnit unit = rateUnit();
    RateWatch rate(setting_, unit.source, pipeline_->sampleRate() * unit.perSample, unit.unit);
    std::vector<Iq> samples;
    bool open = false;
    bool absenceSaid = false;
    Clock::time_point nextTry{};
    while (!stopping()) {
        if (!open) {
            if (Clock::now() < nextTry) {
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(kNap, nextTry - Clock::now()));
                continue;
            }
            std::string why;
            open = openDevice(why);
            nextTry = Clock::now() + iqReopenInterval();
            if (!open) {
                if (!absenceSaid)
                    watch.problem(why + "; trying again every " + durationText(iqReopenInterval()));
                absenceSaid = true;
                continue;
            }
            ++opens_;
            absenceSaid = false;
            rate.restart();
            watch.heard();  // said only when its absence was
        }
        samples.clear();
        std::string why;
        const auto asked = Clock::now();
        const bool read = readDevice(samples, why);
        rate.took(static_cast<double>(samples.size()) * unit.perSample, Clock::now() - asked);
        if (!read) {
            closeDevice();
            open = false;
            absenceSaid = true;
            nextTry = Clock::now() + iqReopenInterval();
            watch.problem(why + "; trying again every " + durationText(iqReopenInterval()));
            continue;
        }
        if (samples.empty()) {
            watch.quiet();
            continue;
        }
        watch.heard();
        received(samples);
    }
    if (open) closeDevice();
}
