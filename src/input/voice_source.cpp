#include "input/voice_source.h"

#include <algorithm>

#ifdef CALLHOUND_HAVE_SNDFILE
#include <sndfile.h>
#endif

#ifdef CALLHOUND_HAVE_SNDFILE

std::unique_ptr<VoiceFileSource> VoiceFileSource::open(const std::string& path,
                                                       std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error =
            "TRACKVOICE=" + path + ": cannot read the sound file (" + sf_strerror(nullptr) + ")";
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

std::unique_ptr<VoiceSource> makeVoiceSource(const std::string& spec, int rate, bool stdinTaken,
                                             std::string& error) {
    (void)rate;
    (void)stdinTaken;
    if (spec == "-" || spec.rfind("udp:", 0) == 0 || spec.rfind("alsa:", 0) == 0) {
        error = "TRACKVOICE=" + spec + ": live voice sources come with the live audio sources";
        return nullptr;
    }
    return VoiceFileSource::open(spec, error);
}
