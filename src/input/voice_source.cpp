#include "input/voice_source.h"

#include <unistd.h>

#include <algorithm>

#include "input/alsa_source.h"
#include "input/audio_file_source.h"
#include "input/audio_sources.h"
#include "input/input_open.h"
#include "input/udp_source.h"
#include "platform/platform_messages.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

#ifdef CALLHOUND_HAVE_SNDFILE

std::unique_ptr<VoiceFileSource> VoiceFileSource::open(const std::string& path,
                                                       std::string& error) {
    SF_INFO info{};
    std::string why;
    const int fd = openInput(path, "TRACKVOICE", why);
    SNDFILE* f = fd < 0 ? nullptr : sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
        if (fd < 0)
            error = "TRACKVOICE=" + path + ": cannot read the sound file (" + why + ")";
        else
            error = soundFileProblem("TRACKVOICE", path, "TRACKVOICERATE");
        return nullptr;
    }
    if (info.samplerate < 8000 || info.channels < 1) {
        error = "TRACKVOICE=" + path + ": the sample rate is " + std::to_string(info.samplerate) +
                " Hz; voice needs 8000 Hz or more";
        sf_close(f);
        return nullptr;
    }
    std::unique_ptr<VoiceFileSource> s(new VoiceFileSource);
    s->file_ = f;
    s->rate_ = info.samplerate;
    s->channels_ = info.channels;
    s->path_ = path;
    return s;
}

VoiceFileSource::~VoiceFileSource() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::size_t VoiceFileSource::read(std::int16_t* out, std::size_t count) {
    auto* f = static_cast<SNDFILE*>(file_);
    if (channels_ == 1) {
        const sf_count_t got = sf_readf_short(f, out, static_cast<sf_count_t>(count));
        if (got < static_cast<sf_count_t>(count) && sf_error(f) != SF_ERR_NO_ERROR)
            error_ = "TRACKVOICE=" + path_ + ": read error (" + sf_strerror(f) + ")";
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // The first channel of a multi-channel file.
    const auto channels = static_cast<std::size_t>(channels_);
    frames_.resize(std::min<std::size_t>(count, 4096) * channels);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min(count - done, frames_.size() / channels);
        const sf_count_t got = sf_readf_short(f, frames_.data(), static_cast<sf_count_t>(n));
        const std::size_t g = got > 0 ? static_cast<std::size_t>(got) : 0;
        for (std::size_t i = 0; i < g; ++i) out[done + i] = frames_[i * channels];
        done += g;
        if (g < n) break;
    }
    return done;
}

#else

std::unique_ptr<VoiceFileSource> VoiceFileSource::open(const std::string& path,
                                                       std::string& error) {
    error = "TRACKVOICE=" + path + ": this build has no sound-file support";
    return nullptr;
}
VoiceFileSource::~VoiceFileSource() = default;
std::size_t VoiceFileSource::read(std::int16_t*, std::size_t) {
    return 0;
}

#endif

namespace {

// The live audio sources of the control channel, with their audio going to
// the recorder instead of the slicer.
class VoicePath : public AudioPath {
  public:
    // `budget`: what the taker will take in this pass, set before each
    // deliver(); the capture queue keeps the rest.
    VoicePath(int rate, VoiceSource::Deliver deliver, std::size_t* budget)
        : AudioPath(rate), deliver_(std::move(deliver)), budget_(budget) {}
    void take(const std::int16_t* samples, std::size_t count) override {
        *budget_ -= std::min(*budget_, count);
        deliver_(samples, count);
    }
    void take(const float* samples, std::size_t count) override {
        shorts_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            shorts_[i] = static_cast<std::int16_t>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
        take(shorts_.data(), count);
    }
    std::size_t room() const override { return *budget_; }

  private:
    VoiceSource::Deliver deliver_;
    std::size_t* budget_;
    std::vector<std::int16_t> shorts_;
};

class LiveVoiceSource : public VoiceSource {
  public:
    LiveVoiceSource(std::unique_ptr<LiveAudioSource> source, int rate)
        : source_(std::move(source)), rate_(rate) {}
    ~LiveVoiceSource() override { source_->stop(); }
    bool isLive() const override { return true; }
    int sampleRate() const override { return rate_; }
    bool start(Deliver deliver) override {
        const int rate = rate_;
        std::size_t* budget = &budget_;
        source_->setPathMaker([deliver, rate, budget](int blockRate) -> std::unique_ptr<AudioPath> {
            // A card that came back at another rate would spoil the file's
            // timing: its audio is left out until it runs at the rate again.
            if (blockRate != rate)
                return std::make_unique<VoicePath>(
                    blockRate, [](const std::int16_t*, std::size_t) {}, budget);
            return std::make_unique<VoicePath>(blockRate, deliver, budget);
        });
        return source_->start();
    }
    void stop() override { source_->stop(); }
    std::size_t deliver(std::size_t most) override {
        budget_ = most;
        source_->deliver();
        return most - budget_;
    }
    int waitFd() const override { return source_->waitFd(); }
    std::string error() const override { return source_->error(); }

  private:
    std::unique_ptr<LiveAudioSource> source_;
    int rate_;
    std::size_t budget_ = 0;  // main thread
};

}  // namespace

std::size_t PushedVoiceSource::roomFor(std::size_t count) {
    const std::size_t most = static_cast<std::size_t>(kQueueSeconds) * rate_;
    const std::size_t room = most - std::min(most, waiting_.size());
    if (count <= room) return count;
    // Said once, as the live audio sources say it.
    if (dropped_ == 0)
        platformWarning("TRACKVOICE: the recorder fell behind the voice; some was dropped");
    dropped_ += count - room;
    return room;
}

void PushedVoiceSource::push(const float* samples, std::size_t count) {
    count = roomFor(count);
    for (std::size_t i = 0; i < count; ++i)
        waiting_.push_back(
            static_cast<std::int16_t>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
}

void PushedVoiceSource::push(const std::int16_t* samples, std::size_t count) {
    count = roomFor(count);
    waiting_.insert(waiting_.end(), samples, samples + count);
}

std::size_t PushedVoiceSource::deliver(std::size_t most) {
    const std::size_t n = std::min(most, waiting_.size());
    if (n == 0 || !deliver_) return 0;
    deliver_(waiting_.data(), n);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::unique_ptr<VoiceSource> makeVoiceSource(const std::string& spec, int rate, bool stdinTaken,
                                             std::string& error) {
    const std::string setting = "TRACKVOICE=" + spec;
    if (spec == "-") {
        if (stdinTaken) {
            error = setting +
                    ": standard input already carries the control channel (TRACKAUDIO or TRACKIQ)";
            return nullptr;
        }
        if (isatty(STDIN_FILENO)) {
            error = setting + ": standard input is a terminal, not raw audio";
            return nullptr;
        }
        return std::make_unique<LiveVoiceSource>(UdpSource::stream(STDIN_FILENO, rate, setting),
                                                 rate);
    }
    if (spec.rfind("udp:", 0) == 0) {
        std::string host;
        int port = 0;
        if (!udpAddress(spec, setting, host, port, error)) return nullptr;
        auto udp = UdpSource::open(host, port, rate, 0, setting, error);
        if (!udp) return nullptr;
        return std::make_unique<LiveVoiceSource>(std::move(udp), rate);
    }
    if (spec.rfind("alsa:", 0) == 0) {
        const std::string device = spec.size() > 5 ? spec.substr(5) : "default";
        auto card = AlsaSource::open(device, rate, 0, error, "TRACKVOICE", 8000);
        if (!card) return nullptr;
        const int actual = card->sampleRate();
        return std::make_unique<LiveVoiceSource>(std::move(card), actual);
    }
    return VoiceFileSource::open(spec, error);
}
