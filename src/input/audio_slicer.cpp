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
    trackSamples_ = std::max(1.0, options.trackBits * samplesPerBit);
}

std::uint64_t AudioSlicer::ticksIn() const {
    return samplesIn_ * static_cast<std::uint64_t>(kTimerHz) /
           static_cast<std::uint64_t>(sampleRate_);
}

void AudioSlicer::process(const float* samples, std::size_t count, std::vector<EdgeSample>& out) {
    for (std::size_t i = 0; i < count; ++i) step(samples[i], out);
}

void AudioSlicer::process(const std::int16_t* samples, std::size_t count,
                          std::vector<EdgeSample>& out) {
    // Only the shape of the audio matters, never its level.
    for (std::size_t i = 0; i < count; ++i) step(static_cast<float>(samples[i]), out);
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

inline void AudioSlicer::step(float x, std::vector<EdgeSample>& out) {
    // history_ holds the last whole_ + 1 samples; head_ is the oldest, which the
    // new one replaces. The sample now leaving the whole taps becomes the
    // fractional one.
    const std::size_t n = history_.size();
    history_[head_] = x;
    head_ = head_ + 1 == n ? 0 : head_ + 1;
    const float oldest = history_[head_];
    sum_ += static_cast<double>(x) - oldest;
    if (++sinceResum_ == 65536) resum();
    const double y = (sum_ + fraction_ * oldest) * gain_;
    const std::uint64_t index = samplesIn_++;

    // DC and level: the threshold sits midway between the average levels of
    // the filtered signal above and below it. Unlike a plain average this does
    // not lean towards whichever bit value happens to be sent more often, and it
    // follows the DC of a receiver tuned off frequency within a few dozen bits.
    // Both averages start as plain means so the first frames are not lost.
    const double threshold = 0.5 * (high_ + low_);
    if (y > threshold) {
        if (highCount_ < trackSamples_) highCount_ += 1;
        high_ += (y - high_) / highCount_;
    } else {
        if (lowCount_ < trackSamples_) lowCount_ += 1;
        low_ += (y - low_) / lowCount_;
    }
    const double d = y - threshold;
    if (!primed_) {
        primed_ = true;
        state_ = d > 0 ? 1 : 0;
        previous_ = d;
        return;
    }

    // Every crossing of the midline is timed by linear interpolation between the
    // two samples that straddle it (after the averaging filter the signal is
    // close to straight lines between samples); the slicer changes state only
    // when the signal gets past the hysteresis band beyond the midline, and then
    // takes the time of the latest crossing. So noise wobbling around the
    // midline gives one clean edge at the right time instead of a burst, and the
    // hysteresis adds no delay of its own.
    if ((previous_ > 0) != (d > 0)) {
        const double at = static_cast<double>(index) - 1.0 + previous_ / (previous_ - d);
        if (d > 0)
            lastUp_ = at;
        else
            lastDown_ = at;
    }
    previous_ = d;
    const double band = options_.hysteresis * 0.5 * (high_ - low_);
    if (state_ == 1 && d < -band) {
        emitEdge(lastDown_, 1, out);
        state_ = 0;
    } else if (state_ == 0 && d > band) {
        emitEdge(lastUp_, 0, out);
        state_ = 1;
    }
}

void AudioSlicer::emitEdge(double crossing, int level, std::vector<EdgeSample>& out) {
    // Whole samples and the fraction are scaled apart so that the tick count
    // stays exact after days of audio.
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
