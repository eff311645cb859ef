#include "iq/iq_audio_out.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "input/wav_writer.h"
#include "platform/platform_messages.h"

#ifdef CALLHOUND_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

class SoundFileOut : public IqAudioOut {
  public:
    explicit SoundFileOut(std::string setting) : setting_(std::move(setting)) {}
    bool open(const std::string& path, int sampleRate, std::string& why) {
        return wav_.open(path, sampleRate, why);
    }
    void write(const float* samples, std::size_t count) override {
        if (failed_ || count == 0) return;
        std::string why;
        if (!wav_.write(samples, count, why)) {
            failed_ = true;
            platformWarning(setting_ + ": cannot write the sound file (" + why +
                            "); the call audio is no longer written");
        }
    }

  private:
    WavWriter wav_;
    std::string setting_;
    bool failed_ = false;
};

#ifdef CALLHOUND_HAVE_ALSA
// Non-blocking playback: the receiver runs at the capture's pace, and a card
// that falls behind (or runs dry) is set going again rather than waited for.
class AlsaOut : public IqAudioOut {
  public:
    AlsaOut(snd_pcm_t* pcm, std::string setting) : pcm_(pcm), setting_(std::move(setting)) {}
    ~AlsaOut() override {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
    void write(const float* samples, std::size_t count) override {
        buffer_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            buffer_[i] = static_cast<std::int16_t>(
                std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        std::size_t done = 0;
        while (done < count) {
            const snd_pcm_sframes_t n = snd_pcm_writei(
                pcm_, buffer_.data() + done, static_cast<snd_pcm_uframes_t>(count - done));
            if (n == -EAGAIN) return;  // the card is full: this much is lost
            if (n < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                    if (!reported_)
                        platformWarning(setting_ + ": sound card write error (" +
                                        snd_strerror(static_cast<int>(n)) + ")");
                    reported_ = true;
                    return;
                }
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    snd_pcm_t* pcm_;
    std::string setting_;
    std::vector<std::int16_t> buffer_;
    bool reported_ = false;
};
#endif

}  // namespace

std::unique_ptr<IqAudioOut> openIqAudioOut(const std::string& spec, int sampleRate,
                                           std::string& error) {
    const std::string setting = "TRACKIQAUDIO=" + spec;
    if (spec.empty() || spec.rfind("alsa:", 0) == 0) {
#ifdef CALLHOUND_HAVE_ALSA
        const std::string device = spec.size() > 5 ? spec.substr(5) : "default";
        snd_pcm_t* pcm = nullptr;
        int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            error =
                setting + ": cannot open the sound card " + device + " (" + snd_strerror(rc) + ")";
            return nullptr;
        }
        // Resampled by ALSA where the card does not have the rate; a fifth of
        // a second of buffer.
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                static_cast<unsigned>(sampleRate), 1, 200000);
        if (rc < 0) {
            error = setting + ": cannot set up playback (" + snd_strerror(rc) + ")";
            snd_pcm_close(pcm);
            return nullptr;
        }
        return std::make_unique<AlsaOut>(pcm, setting);
#else
        (void)sampleRate;
        error = setting + ": this build has no ALSA support";
        return nullptr;
#endif
    }
    if (!WavWriter::available()) {
        error = setting + ": this build has no sound-file support";
        return nullptr;
    }
    auto file = std::make_unique<SoundFileOut>(setting);
    std::string why;
    if (!file->open(spec, sampleRate, why)) {
        error = setting + ": cannot write the sound file (" + why + ")";
        return nullptr;
    }
    return file;
}
