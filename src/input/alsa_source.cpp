#include "input/alsa_source.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "input/audio_watch.h"
#include "platform/platform_messages.h"

#ifdef CALLHOUND_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {
std::atomic<std::int64_t> reopenIntervalMs{5000};
}  // namespace

std::chrono::milliseconds alsaReopenInterval() {
    return std::chrono::milliseconds(reopenIntervalMs.load());
}

void setAlsaReopenInterval(std::chrono::milliseconds interval) {
    reopenIntervalMs.store(interval.count() > 0 ? interval.count() : 1);
}

#ifdef CALLHOUND_HAVE_ALSA

namespace {
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr int kWaitMs = 100;  // a stop request is seen within this
}  // namespace

namespace {

struct OpenedPcm {
    snd_pcm_t* pcm = nullptr;
    unsigned channels = 1;
    unsigned rate = 0;
};

// Opens and sets up the capture device; false with `error` (after the setting
// and a colon) when it cannot be used.
bool openPcm(const std::string& device, int sampleRate, int minRate, const std::string& variable,
             OpenedPcm& out, std::string& error) {
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0) {
        error = std::string("cannot open the sound card (") + snd_strerror(rc) + ")";
        return false;
    }
    auto failWith = [&](const char* what, int code) {
        error = std::string(what) + " (" + snd_strerror(code) + ")";
        snd_pcm_close(pcm);
        return false;
    };
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if ((rc = snd_pcm_hw_params_any(pcm, hw)) < 0) return failWith("no capture settings", rc);
    if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return failWith("no interleaved capture", rc);
    if ((rc = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        return failWith("no signed 16-bit capture", rc);
    // Mono if the card has it, else the fewest channels it offers; we use the first.
    unsigned channels = 1;
    if (snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0) {
        snd_pcm_hw_params_get_channels_min(hw, &channels);
        if ((rc = snd_pcm_hw_params_set_channels(pcm, hw, channels)) < 0)
            return failWith("cannot set the channels", rc);
    }
    unsigned rate = static_cast<unsigned>(sampleRate);
    if ((rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0)
        return failWith("cannot set the sample rate", rc);
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = period * 8;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if ((rc = snd_pcm_hw_params(pcm, hw)) < 0) return failWith("cannot set up capture", rc);
    if (rate < static_cast<unsigned>(minRate)) {
        error = "the card gives " + std::to_string(rate) + " Hz; " + std::to_string(minRate) +
                " Hz or more is needed (" + variable + "RATE)";
        snd_pcm_close(pcm);
        return false;
    }
    out = {pcm, channels, rate};
    return true;
}

}  // namespace

std::unique_ptr<AlsaSource> AlsaSource::open(const std::string& device, int sampleRate, int bitRate,
                                             std::string& error, const std::string& variable,
                                             int minRate) {
    const std::string setting = variable + "=alsa:" + device;
    OpenedPcm opened;
    if (!openPcm(device, sampleRate, minRate, variable, opened, error)) {
        error = setting + ": " + error;
        return nullptr;
    }
    std::unique_ptr<AlsaSource> s(new AlsaSource(setting, bitRate));
    s->device_ = device;
    s->requestedRate_ = sampleRate;
    s->minRate_ = minRate;
    s->variable_ = variable;
    s->pcm_ = opened.pcm;
    s->channels_ = opened.channels;
    // The audio is timed by the rate the card really runs at.
    s->rate_ = static_cast<int>(opened.rate);
    return s;
}

AlsaSource::~AlsaSource() {
    stop();  // the thread uses the device
    if (pcm_) snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
}

bool AlsaSource::beginCapture() {
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    const int rc = snd_pcm_start(pcm);
    if (rc < 0 && snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) {
        fail(setting_ + ": cannot start capture (" + snd_strerror(rc) + ")");
        return false;
    }
    return true;
}

bool AlsaSource::reopen() {
    std::string why;
    OpenedPcm opened;
    if (!openPcm(device_, requestedRate_, minRate_, variable_, opened, why)) return false;
    const int rc = snd_pcm_start(opened.pcm);
    if (rc < 0 && snd_pcm_state(opened.pcm) != SND_PCM_STATE_RUNNING) {
        snd_pcm_close(opened.pcm);
        return false;
    }
    pcm_ = opened.pcm;
    channels_ = opened.channels;
    // A card that comes back at another rate gets a path timed for it: its
    // blocks say their rate.
    rate_ = static_cast<int>(opened.rate);
    return true;
}

void AlsaSource::capture() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::int16_t> frames;
    std::vector<std::int16_t> mono(kPeriodFrames);
    // A card that stops is reported and, when gone, opened again now and then.
    AudioWatch watch(setting_);
    Clock::time_point nextTry{};
    Clock::time_point lastRecovered{};
    bool recoveredBefore = false;
    while (!stopping()) {
        if (!pcm_) {
            if (Clock::now() < nextTry) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
                continue;
            }
            nextTry = Clock::now() + alsaReopenInterval();
            if (!reopen()) continue;
            watch.heard();  // said only when its absence was
        }
        auto* pcm = static_cast<snd_pcm_t*>(pcm_);
        frames.resize(kPeriodFrames * channels_);
        const int w = snd_pcm_wait(pcm, kWaitMs);
        if (w == 0) {
            watch.quiet();
            continue;
        }
        snd_pcm_sframes_t n = w < 0 ? w : snd_pcm_readi(pcm, frames.data(), kPeriodFrames);
        if (n == -EAGAIN || n == 0) {
            watch.quiet();
            continue;
        }
        if (n < 0) {
            // An overrun loses some audio, which costs a frame or two, not the run.
            const int rc = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (rc < 0) {
                // Gone (unplugged) or broken: let it go and try it again later.
                snd_pcm_close(pcm);
                pcm_ = nullptr;
                nextTry = Clock::now() + alsaReopenInterval();
                watch.problem(std::string("sound card read error: ") +
                              snd_strerror(static_cast<int>(n)) + "; trying it again every " +
                              durationText(alsaReopenInterval()));
                continue;
            }
            // Recovered errors are said at most once a minute: a loaded machine
            // may overrun now and then, and the response line is for news.
            const auto t = Clock::now();
            if (!recoveredBefore || t - lastRecovered >= std::chrono::minutes(1)) {
                platformWarning(setting_ + ": sound card read error: " +
                                snd_strerror(static_cast<int>(n)) + "; capture restarted");
                recoveredBefore = true;
                lastRecovered = t;
            }
            snd_pcm_start(pcm);
            continue;
        }
        watch.heard();
        const auto count = static_cast<std::size_t>(n);
        if (channels_ == 1) {
            queue(frames.data(), count, rate_.load());
        } else {
            for (std::size_t i = 0; i < count; ++i) mono[i] = frames[i * channels_];
            queue(mono.data(), count, rate_.load());
        }
    }
}

#else

std::unique_ptr<AlsaSource> AlsaSource::open(const std::string& device, int, int,
                                             std::string& error, const std::string& variable, int) {
    error = variable + "=alsa:" + device + ": this build has no ALSA support";
    return nullptr;
}

AlsaSource::~AlsaSource() = default;
void AlsaSource::capture() {}
bool AlsaSource::reopen() {
    return false;
}

#endif
