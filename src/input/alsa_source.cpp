#include "input/alsa_source.h"

#include <vector>

#ifdef CALLHOUND_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

std::string AlsaSource::error() const {
    std::lock_guard<std::mutex> lock(errorLock_);
    return error_;
}

void AlsaSource::fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(errorLock_);
        error_ = text;
    }
    failed_ = true;
}

#ifdef CALLHOUND_HAVE_ALSA

namespace {
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr int kWaitMs = 100;  // a stop request is seen within this
}  // namespace

std::unique_ptr<AlsaSource> AlsaSource::open(const std::string& device, int sampleRate, int bitRate,
                                             std::string& error) {
    const std::string setting = "TRACKAUDIO=alsa:" + device;
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (rc < 0) {
        error = setting + ": cannot open the sound card (" + snd_strerror(rc) + ")";
        return nullptr;
    }
    auto failWith = [&](const char* what, int code) {
        error = setting + ": " + what + " (" + snd_strerror(code) + ")";
        snd_pcm_close(pcm);
        return nullptr;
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
    if (rate < static_cast<unsigned>(AudioSlicer::kMinSampleRate)) {
        error = setting + ": the card gives " + std::to_string(rate) + " Hz; the slicer needs " +
                std::to_string(AudioSlicer::kMinSampleRate) + " Hz or more (TRACKAUDIORATE)";
        snd_pcm_close(pcm);
        return nullptr;
    }
    std::unique_ptr<AlsaSource> s(new AlsaSource);
    s->setting_ = setting;
    s->pcm_ = pcm;
    s->channels_ = channels;
    // The slicer times edges by the rate the card really runs at.
    s->feed_ = std::make_unique<SlicerFeed>(static_cast<int>(rate), bitRate);
    return s;
}

AlsaSource::~AlsaSource() {
    stop();
    if (pcm_) snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
}

bool AlsaSource::start() {
    if (thread_.joinable()) return true;
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    const int rc = snd_pcm_start(pcm);
    if (rc < 0 && snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) {
        fail(setting_ + ": cannot start capture (" + snd_strerror(rc) + ")");
        return false;
    }
    stopping_ = false;
    thread_ = std::thread(&AlsaSource::run, this);
    return true;
}

void AlsaSource::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void AlsaSource::run() {
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    std::vector<std::int16_t> frames(kPeriodFrames * channels_);
    std::vector<std::int16_t> mono(kPeriodFrames);
    while (!stopping_) {
        const int w = snd_pcm_wait(pcm, kWaitMs);
        if (w == 0) continue;
        snd_pcm_sframes_t n = w < 0 ? w : snd_pcm_readi(pcm, frames.data(), kPeriodFrames);
        if (n == -EAGAIN) continue;
        if (n < 0) {
            // An overrun loses some audio, which costs a frame or two, not the run.
            const int rc = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (rc < 0) {
                fail(setting_ + ": capture failed (" + snd_strerror(rc) + ")");
                return;
            }
            snd_pcm_start(pcm);
            continue;
        }
        const auto count = static_cast<std::size_t>(n);
        if (channels_ == 1) {
            feed_->feed(frames.data(), count);
        } else {
            for (std::size_t i = 0; i < count; ++i) mono[i] = frames[i * channels_];
            feed_->feed(mono.data(), count);
        }
        samplesReceived_ += count;
    }
}

#else

std::unique_ptr<AlsaSource> AlsaSource::open(const std::string& device, int, int,
                                             std::string& error) {
    error = "TRACKAUDIO=alsa:" + device + ": this build has no ALSA support";
    return nullptr;
}

AlsaSource::~AlsaSource() = default;
bool AlsaSource::start() {
    return false;
}
void AlsaSource::stop() {}
void AlsaSource::run() {}

#endif
