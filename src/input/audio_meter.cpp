#include "input/audio_meter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "decode/frame_decoder.h"
#include "input/audio_slicer.h"

namespace {

std::unique_ptr<AudioMeter> meter;

// Forwards every block to the path it wraps, measuring it on the way.
class MeteredPath : public AudioPath {
  public:
    explicit MeteredPath(std::unique_ptr<AudioPath> inner)
        : AudioPath(inner->sampleRate()), inner_(std::move(inner)) {}
    void take(const float* samples, std::size_t count) override {
        audioMeter()->take(samples, count, sampleRate());
        inner_->take(samples, count);
    }
    void take(const std::int16_t* samples, std::size_t count) override {
        audioMeter()->take(samples, count, sampleRate());
        inner_->take(samples, count);
    }
    std::size_t room() const override { return inner_->room(); }

  private:
    std::unique_ptr<AudioPath> inner_;
};

}  // namespace

AudioMeter* audioMeter() {
    return meter.get();
}

std::unique_ptr<AudioPath> meteredPath(std::unique_ptr<AudioPath> inner) {
    if (!meter) meter = std::make_unique<AudioMeter>();
    return std::make_unique<MeteredPath>(std::move(inner));
}

void AudioMeter::keep(const float* samples, std::size_t count) {
    const auto capacity = static_cast<std::size_t>(kRecentSeconds * sampleRate_);
    if (count >= capacity) {
        recent_.assign(samples + (count - capacity), samples + count);
        recentHead_ = 0;
        return;
    }
    const std::size_t grow = std::min(capacity - recent_.size(), count);
    recent_.insert(recent_.end(), samples, samples + grow);
    samples += grow;
    count -= grow;
    // Full: the oldest go, in at most two copies. Put back in order by takeWindow.
    while (count > 0) {
        const std::size_t n = std::min(count, recent_.size() - recentHead_);
        std::copy(samples, samples + n, recent_.begin() + static_cast<std::ptrdiff_t>(recentHead_));
        recentHead_ = (recentHead_ + n) % recent_.size();
        samples += n;
        count -= n;
    }
}

void AudioMeter::take(const float* samples, std::size_t count, int sampleRate) {
    if (sampleRate != sampleRate_) {
        sampleRate_ = sampleRate;
        recent_.clear();
        recentHead_ = 0;
    }
    float squares = 0;  // a block's sum in single precision, kept in double across blocks
    for (std::size_t i = 0; i < count; ++i) squares += samples[i] * samples[i];
    windowSquares_ += squares;
    keep(samples, count);
    windowSamples_ += count;
    total_ += count;
}

void AudioMeter::take(const std::int16_t* samples, std::size_t count, int sampleRate) {
    constexpr std::size_t kChunk = 1024;
    float block[kChunk];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < kChunk ? count - done : kChunk;
        for (std::size_t i = 0; i < n; ++i) block[i] = samples[done + i] / 32768.0f;
        take(block, n, sampleRate);
        done += n;
    }
}

AudioMeter::Window AudioMeter::takeWindow() {
    Window w;
    w.samples = windowSamples_;
    w.rms = windowSamples_ ? std::sqrt(windowSquares_ / static_cast<double>(windowSamples_)) : 0;
    windowSamples_ = 0;
    windowSquares_ = 0;
    if (recentHead_ != 0) {
        std::vector<float> ordered(recent_.begin() + static_cast<std::ptrdiff_t>(recentHead_),
                                   recent_.end());
        ordered.insert(ordered.end(), recent_.begin(),
                       recent_.begin() + static_cast<std::ptrdiff_t>(recentHead_));
        recent_ = std::move(ordered);
        recentHead_ = 0;
    }
    return w;
}

int syncsAt(const std::vector<float>& audio, int sampleRate, int bitRate) {
    if (sampleRate < AudioSlicer::kMinSampleRate || audio.empty()) return 0;
    AudioSlicer slicer(sampleRate, bitRate);
    std::vector<EdgeSample> edges;
    slicer.process(audio.data(), audio.size(), edges);
    // Bits by rounding each run to whole bits at the decoder's own bit period;
    // enough to see syncs, which is all that is asked here.
    const double period = FrameDecoder(bitRate).bitPeriod();
    const std::uint64_t sync = FrameDecoder::kSyncBits;
    const std::uint64_t mask = FrameDecoder::kSyncMask;
    const std::uint64_t inverted = ~sync & mask;
    std::uint64_t window = 0;
    double carry = 0;
    int syncs = 0;
    int quiet = 0;  // bits to pass over after a sync, so one is not counted twice
    for (EdgeSample e : edges) {
        const std::uint64_t level = (e >> 15) & 1;
        const double ticks = (e & 0x7FFF) + carry;
        const auto bits = static_cast<long>(std::floor(ticks / period + 0.5));
        carry = ticks - static_cast<double>(bits) * period;
        for (long b = 0; b < bits && b < 400; ++b) {
            window = (window << 1) | level;
            if (quiet > 0) {
                --quiet;
                continue;
            }
            const std::uint64_t w = window & mask;
            if (__builtin_popcountll(w ^ sync) < 5 || __builtin_popcountll(w ^ inverted) < 5) {
                ++syncs;
                quiet = 200;
            }
        }
    }
    return syncs;
}

bool guessRates(const std::vector<float>& audio, int sampleRate, int bitRate, RateGuess& guess) {
    // Rates that sound cards, rtl_fm and SDR programs commonly send.
    static const int kRates[] = {24000, 32000,  44100,  48000,  64000,  88200,
                                 96000, 128000, 170000, 192000, 240000, 250000};
    const int otherBitRate = bitRate == 9600 ? 4800 : 9600;
    // Enough syncs that chance cannot give them: a frame is 30 ms at 9600 bit/s.
    constexpr int kEnough = 5;
    guess.setRatesDecode = syncsAt(audio, sampleRate, bitRate) >= kEnough;
    if (guess.setRatesDecode) return false;
    std::vector<int> rates(std::begin(kRates), std::end(kRates));
    rates.push_back(sampleRate);  // the rate may be right and the bit rate not
    int best = 0;
    for (int bits : {bitRate, otherBitRate})
        for (int rate : rates) {
            // The same samples a bit as set reads the audio as the set rates do.
            if (static_cast<long>(rate) * bitRate == static_cast<long>(sampleRate) * bits) continue;
            const int n = syncsAt(audio, rate, bits);
            if (n >= kEnough && n > best) {
                best = n;
                guess.sampleRate = rate;
                guess.bitRate = bits;
            }
        }
    return best > 0;
}
