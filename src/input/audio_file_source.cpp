#include "input/audio_file_source.h"

#include <algorithm>
#include <cmath>

#include "input/input_open.h"

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {
constexpr std::size_t kChunkFrames = 4096;
}

#ifdef CALLHOUND_HAVE_SNDFILE

std::string soundFileProblem(const std::string& setting, const std::string& path,
                             const std::string& rateSetting) {
    const int code = sf_error(nullptr);
    std::string text =
        setting + "=" + path + ": cannot read the sound file (" + sf_strerror(nullptr) + ")";
    if (code == SF_ERR_UNRECOGNISED_FORMAT)
        text += "; raw samples (signed 16-bit mono, no header) go on standard input: " + setting +
                "=- " + rateSetting + "=RATE callhound < " + path;
    return text;
}

std::unique_ptr<AudioFileSource> AudioFileSource::open(const std::string& path, int bitRate,
                                                       std::string& error) {
    SF_INFO info{};
    std::string why;
    const int fd = openInput(path, "TRACKAUDIO", why);
    SNDFILE* f = fd < 0 ? nullptr : sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!f) {
        if (fd < 0)
            error = "TRACKAUDIO=" + path + ": cannot read the sound file (" + why + ")";
        else
            error = soundFileProblem("TRACKAUDIO", path, "TRACKAUDIORATE");
        return nullptr;
    }
    if (info.samplerate < AudioSlicer::kMinSampleRate || info.channels < 1) {
        error = "TRACKAUDIO=" + path + ": the sample rate is " + std::to_string(info.samplerate) +
                " Hz; the slicer needs " + std::to_string(AudioSlicer::kMinSampleRate) +
                " Hz or more";
        sf_close(f);
        return nullptr;
    }
    std::unique_ptr<AudioFileSource> s(new AudioFileSource);
    s->path_ = path;
    s->file_ = f;
    s->channels_ = info.channels;
    s->audio_ = makeAudioPath(info.samplerate, bitRate);
    s->ticks_ = std::make_unique<ReplayTicks>(info.samplerate);
    s->frames_.resize(kChunkFrames * static_cast<std::size_t>(info.channels));
    s->mono_.resize(kChunkFrames);
    return s;
}

AudioFileSource::~AudioFileSource() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::uint64_t AudioFileSource::pump(std::uint64_t maxTicks) {
    if (ended_) return ticks_->report(maxTicks, false);
    auto* f = static_cast<SNDFILE*>(file_);
    bool cut = false;
    std::size_t want = ticks_->samplesFor(maxTicks, audio_->room(), cut);
    while (want > 0 && !ended_) {
        const std::size_t n = std::min(want, kChunkFrames);
        const sf_count_t got = sf_readf_float(f, frames_.data(), static_cast<sf_count_t>(n));
        const std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
        // A damaged float file's NaN or infinity would stay in every recursive
        // filter behind it for the rest of the run: it is taken as silence.
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels_); ++i)
            if (!std::isfinite(frames_[i])) frames_[i] = 0;
        const float* in = frames_.data();
        if (channels_ == 1) {
            audio_->take(in, frames);
        } else {
            for (std::size_t i = 0; i < frames; ++i)
                mono_[i] = in[i * static_cast<std::size_t>(channels_)];
            audio_->take(mono_.data(), frames);
        }
        ticks_->read(frames);
        want -= frames;
        if (frames < n) {
            ended_ = true;
            if (sf_error(f) != SF_ERR_NO_ERROR)
                error_ = "TRACKAUDIO=" + path_ + ": read error (" + sf_strerror(f) + ")";
        }
    }
    return ticks_->report(maxTicks, !ended_ && !cut);
}

#else

std::unique_ptr<AudioFileSource> AudioFileSource::open(const std::string& path, int,
                                                       std::string& error) {
    error = "TRACKAUDIO=" + path + ": this build has no sound-file support";
    return nullptr;
}

AudioFileSource::~AudioFileSource() = default;

std::uint64_t AudioFileSource::pump(std::uint64_t) {
    return 0;
}

#endif
