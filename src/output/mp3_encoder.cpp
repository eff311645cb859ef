#include "output/mp3_encoder.h"

#include <algorithm>

#ifdef CALLHOUND_HAVE_LAME
Mp3Encoder::Mp3Encoder(const LameApi& api, int rate) : api_(api), lame_(api.lame_init()) {
    if (!lame_) return;
    api_.lame_set_in_samplerate(lame_, rate);
    api_.lame_set_num_channels(lame_, 1);
    api_.lame_set_mode(lame_, MONO);
    api_.lame_set_brate(lame_, kBitrateKbps);
    if (api_.lame_init_params(lame_) < 0) {
        api_.lame_close(lame_);
        lame_ = nullptr;
    }
}

Mp3Encoder::~Mp3Encoder() {
    if (lame_) api_.lame_close(lame_);
}

const std::vector<unsigned char>& Mp3Encoder::encode(const std::vector<std::int16_t>& samples) {
    // LAME's own bound for the output of a buffer.
    out_.resize(samples.size() * 5 / 4 + 7200);
    auto* pcm = const_cast<short*>(samples.data());
    const int n = api_.lame_encode_buffer(lame_, pcm, pcm, static_cast<int>(samples.size()),
                                          out_.data(), static_cast<int>(out_.size()));
    out_.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out_;
}

const std::vector<unsigned char>& Mp3Encoder::flush() {
    out_.resize(7200);
    const int n = api_.lame_encode_flush(lame_, out_.data(), static_cast<int>(out_.size()));
    out_.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out_;
}
#endif

std::size_t Mp3FrameCutter::frameLength(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;    // 1: layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static const int kMpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kMpeg1Rates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int kbps = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrateIndex];
    const int rate = kMpeg1Rates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const int padding = (h[2] >> 1) & 1;
    // Layer III: 1152 samples a frame in MPEG-1, 576 in the others.
    return static_cast<std::size_t>((mpeg1 ? 144 : 72) * kbps * 1000 / rate + padding);
}

void Mp3FrameCutter::add(const unsigned char* data, std::size_t size, std::string& frames) {
    pending_.append(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (pending_.size() - at >= 4) {
        const auto* h = reinterpret_cast<const unsigned char*>(pending_.data() + at);
        const std::size_t length = frameLength(h);
        if (length == 0) {
            ++at;  // not a frame's start: look for the next sync
            continue;
        }
        if (pending_.size() - at < length) break;
        frames.append(pending_, at, length);
        at += length;
    }
    pending_.erase(0, at);
}

SilencePacer::SilencePacer(int rate, Clock::time_point now)
    : rate_(rate), lastAudio_(now - kSilenceAfter), clockStart_(now) {}

bool SilencePacer::pace(std::vector<std::int16_t>& block, Clock::time_point now) {
    if (!block.empty()) {
        lastAudio_ = now;
    } else if (now - lastAudio_ >= kSilenceAfter) {
        // Silence as long as the time since the last audio sent.
        const auto due = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - clockStart_).count() *
            rate_ / 1000000);
        if (due > sent_) block.assign(due - sent_, 0);
    }
    if (block.empty()) return false;
    sent_ += block.size();
    // Audio ahead of the clock moves the clock, not the silence.
    const auto covered = std::chrono::microseconds(sent_ * 1000000 / rate_);
    if (clockStart_ + covered < now) clockStart_ = now - covered;
    return true;
}
