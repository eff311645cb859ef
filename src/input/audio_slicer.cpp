#include "input/audio_slicer.h"

#include <algorithm>
#include <cmath>

AudioSlicer::AudioSlicer(int sampleRate, int bitRate)
    : AudioSlicer(sampleRate, bitRate, Options{}) {}

// The filter averages the audio over one bit. Discriminator noise rises with
// frequency, so this is where most of the noise goes: the average over a whole
// bit is the matched filter for a rectangular bit and takes several dB more
// than any decision on a single sample. A bit that is not a whole number of
// samples long gets a fractional tap at the old end, so the filter stays matched
// at any audio rate.
AudioSlicer::AudioSlicer(int sampleRate, int bitRate, const Options& options)
    : sampleRate_(sampleRate), bitRate_(bitRate), options_(options) {
    const double samplesPerBit = static_cast<double>(sampleRate) / bitRate;
    const double length = std::max(1.0, options.filterBits * samplesPerBit);
    whole_ = static_cast<int>(std::floor(length));
    fraction_ = length - whole_;
    gain_ = 1.0 / length;
    history_.assign(static_cast<std::size_t>(whole_) + 1, 0.0f);
    // The filter's delay, its centre of weight: taken off every crossing, so
    // edges fall where the bit boundaries were and the decoder's clock starts
    // in step with the first frame.
    delay_ = (0.5 * whole_ * (whole_ - 1) + fraction_ * whole_) / length;
    trackSamples_ = std::max(1.0, options.trackBits * samplesPerBit);
    staleSamples_ = static_cast<std::uint32_t>(std::max(1.0, options.staleBits * samplesPerBit));
    for (int k = 0; k <= kBlock; ++k) decay_[k] = 1.0 - std::pow(1.0 - 1.0 / trackSamples_, k);
}

namespace {

// Beyond any audio, 16-bit full scale included: larger values only cost the
// running sum its precision.
constexpr float kSampleLimit = 32768.0f;

// A sample as the filter takes it. A float file can hold NaN or infinity (a
// damaged recording): it counts as silence, for one of them would otherwise
// poison the running sum until its next refresh.
inline float filterInput(float x) {
    return std::isfinite(x) ? std::clamp(x, -kSampleLimit, kSampleLimit) : 0.0f;
}
inline float filterInput(std::int16_t x) {
    return x;
}

}  // namespace

std::uint64_t AudioSlicer::ticksIn() const {
    return samplesIn_ * static_cast<std::uint64_t>(kTimerHz) /
           static_cast<std::uint64_t>(sampleRate_);
}

void AudioSlicer::process(const float* samples, std::size_t count, std::vector<EdgeSample>& out) {
    run(samples, count, out);
}

void AudioSlicer::process(const std::int16_t* samples, std::size_t count,
                          std::vector<EdgeSample>& out) {
    // Only the shape of the audio matters, never its level.
    run(samples, count, out);
}

template <typename T>
void AudioSlicer::run(const T* samples, std::size_t count, std::vector<EdgeSample>& out) {
    std::size_t i = 0;
    if (!primed_ && count > 0) prime(filterInput(samples[i++]));
    while (i < count) {
        // Blocks are counted along the stream, so how the audio is cut into
        // calls makes no difference.
        const std::size_t n = std::min(count - i, static_cast<std::size_t>(kBlock - blockFill_));
        for (std::size_t k = 0; k < n; ++k) step(filterInput(samples[i + k]), out);
        i += n;
        blockFill_ += static_cast<int>(n);
        if (blockFill_ == kBlock) endBlock();
    }
}

void AudioSlicer::resum() {
    // The running sum is refreshed now and then so rounding cannot build up over
    // hours of audio.
    double s = 0;
    const std::size_t n = history_.size();
    for (std::size_t k = 1; k < n; ++k) s += history_[(head_ + k) % n];
    sum_ = s;
    sinceResum_ = 0;
}

void AudioSlicer::prime(float x) {
    // Start as if the first sample had always been there: no ramp from silence
    // for the trackers to learn. Until the levels are learnt the threshold is
    // 0, right for the usual audio without DC; an offset is learnt within a few
    // bits.
    primed_ = true;
    ++samplesIn_;
    std::fill(history_.begin(), history_.end(), x);
    sum_ = static_cast<double>(x) * whole_;
    high_ = low_ = 0;
    setBlockLimits();
    state_ = x > 0 ? 1 : 0;
    previous_ = 0;
    above_ = state_ == 1;
}

// DC and level: the threshold sits midway between the average levels of the
// filtered signal above and below it. Unlike a plain average this does not lean
// towards whichever bit value happens to be sent more often, and it follows the
// DC of a receiver tuned off frequency within a few dozen bits. Only samples
// clearly on one side count (beyond a margin of half the half-swing), so the
// slopes between bits (more of them on one side than the other in a short
// stretch) do not pull the threshold about; noise is cut alike on both sides.
void AudioSlicer::setBlockLimits() {
    const double half = 0.5 * (high_ - low_);
    threshold_ = 0.5 * (high_ + low_);
    upper_ = threshold_ + options_.levelMargin * half;
    lower_ = threshold_ - options_.levelMargin * half;
    band_ = options_.hysteresis * half;
}

void AudioSlicer::endBlock() {
    // Each average starts as a plain mean so the first frames are not lost, then
    // forgets with the time constant.
    auto update = [this](double& level, double& count, double sum, int n) {
        if (n == 0) return;
        double weight;
        if (count < trackSamples_) {
            weight = n / (count + n);
            count += n;
        } else {
            weight = decay_[n];
        }
        level += weight * (sum / n - level);
    };
    update(high_, highCount_, sumHigh_, countHigh_);
    update(low_, lowCount_, sumLow_, countLow_);
    sinceHigh_ = countHigh_ ? 0 : sinceHigh_ + kBlock;
    sinceLow_ = countLow_ ? 0 : sinceLow_ + kBlock;
    // A level not seen for longer than any run of the channel (the DC jumped,
    // say) is forgotten and learnt afresh from the samples on its side of the
    // other.
    if (sinceHigh_ > staleSamples_) {
        high_ = low_;
        highCount_ = 0;
        sinceHigh_ = 0;
    }
    if (sinceLow_ > staleSamples_) {
        low_ = high_;
        lowCount_ = 0;
        sinceLow_ = 0;
    }
    sumHigh_ = sumLow_ = 0;
    countHigh_ = countLow_ = 0;
    blockFill_ = 0;
    setBlockLimits();
}

inline void AudioSlicer::step(float x, std::vector<EdgeSample>& out) {
    // history_ holds the last whole_ + 1 samples; head_ is the oldest, which the
    // new one replaces. The sample now leaving the whole taps becomes the
    // fractional one.
    const std::size_t n = history_.size();
    const std::uint64_t index = samplesIn_++;
    history_[head_] = x;
    head_ = head_ + 1 == n ? 0 : head_ + 1;
    const float oldest = history_[head_];
    sum_ += static_cast<double>(x) - oldest;
    if (++sinceResum_ == 65536) resum();
    const double y = (sum_ + fraction_ * oldest) * gain_;

    // Without branches: which side a sample falls is a coin toss the processor
    // cannot predict.
    const bool high = y > upper_, low = y < lower_;
    sumHigh_ += high ? y : 0.0;
    countHigh_ += high;
    sumLow_ += low ? y : 0.0;
    countLow_ += low;
    const double d = y - threshold_;

    // Every crossing of the midline is timed by linear interpolation between the
    // two samples that straddle it (after the averaging filter the signal is
    // close to straight lines between samples); the slicer changes state only
    // when the signal gets past the hysteresis band beyond the midline, and then
    // takes the time of the latest crossing. So noise wobbling around the
    // midline gives one clean edge at the right time instead of a burst, and the
    // hysteresis adds no delay of its own. Exactly on the midline is no
    // crossing yet.
    const bool above = d > 0 ? true : d < 0 ? false : above_;
    if (above != above_) {
        const double at = static_cast<double>(index) - 1.0 + previous_ / (previous_ - d);
        if (above)
            lastUp_ = at;
        else
            lastDown_ = at;
    }
    previous_ = d;
    above_ = above;
    if (state_ == 1 && d < -band_) {
        emitEdge(lastDown_, 1, out);
        state_ = 0;
    } else if (state_ == 0 && d > band_) {
        emitEdge(lastUp_, 0, out);
        state_ = 1;
    }
}

void AudioSlicer::emitEdge(double crossing, int level, std::vector<EdgeSample>& out) {
    // Whole samples and the fraction are scaled apart so that the tick count
    // stays exact after days of audio.
    crossing -= delay_;
    if (!(crossing >= 0)) crossing = 0;  // NaN too: it has no integer value
    const double whole = std::floor(crossing);
    const std::int64_t base = static_cast<std::int64_t>(whole) * kTimerHz;
    const auto extra = static_cast<std::int64_t>(std::floor((crossing - whole) * kTimerHz));
    std::int64_t tick = (base + extra) / sampleRate_;
    // A real timer never reads the same count for two changes.
    if (tick <= lastTick_) tick = lastTick_ + 1;
    const std::int64_t interval = tick - lastTick_;
    lastTick_ = tick;
    out.push_back(static_cast<EdgeSample>((level << 15) | (interval & 0x7FFF)));
}
