/*
 * Turns heard() and quiet() calls into one warning when a gap reaches the limit and one when it
 * ends, with missing_ remembering that a gap was reported. The limit is shared by the whole
 * process and is atomic.
 */
#include "input/audio_watch.h"

#include <atomic>
#include <cstdint>

#include "platform/platform_messages.h"

namespace {
std::atomic<std::int64_t> silenceLimitMs{10000};
}  // namespace

std::chrono::milliseconds audioSilenceLimit() {
    return std::chrono::milliseconds(silenceLimitMs.load());
}

void setAudioSilenceLimit(std::chrono::milliseconds limit) {
    silenceLimitMs.store(limit.count() > 0 ? limit.count() : 1);
}

std::string durationText(std::chrono::milliseconds d) {
    const auto ms = d.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

AudioWatch::AudioWatch(std::string setting, Clock::time_point start)
    : setting_(std::move(setting)), lastHeard_(start) {}

void AudioWatch::heard(Clock::time_point t) {
    lastHeard_ = t;
    if (!missing_) return;
    missing_ = false;
    platformWarning(setting_ + ": audio is back");
}

void AudioWatch::quiet(Clock::time_point t) {
    if (missing_) return;
    const auto limit = audioSilenceLimit();
    // lastHeard_ starts at construction, so a source that never delivers is reported too.
    if (t - lastHeard_ < limit) return;
    missing_ = true;
    platformWarning(setting_ + ": no audio for " + durationText(limit));
}

void AudioWatch::problem(const std::string& text) {
    // Unlike quiet(), this warns on every call; missing_ then keeps quiet() silent until heard().
    missing_ = true;
    platformWarning(setting_ + ": " + text);
}
