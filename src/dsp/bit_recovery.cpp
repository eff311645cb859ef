#include "dsp/bit_recovery.h"

#include <algorithm>
#include <cmath>

namespace dsp {

BitRecovery::BitRecovery(double sampleRate, double bitRate)
    : BitRecovery(sampleRate, bitRate, Options{}) {}

BitRecovery::BitRecovery(double sampleRate, double bitRate, const Options& options)
    : options_(options),
      nominal_(sampleRate / bitRate),
      filter_(sampleRate / bitRate),
      gain_(options.startGain) {
    std::size_t n = 8;
    while (n < 2 * nominal_ + 8) n *= 2;
    history_.assign(n, 0.0f);
    mask_ = n - 1;
    // The first decision a bit in, once the filter has a whole bit.
    next_ = nominal_;
}

void BitRecovery::process(std::size_t count, const float* in, std::vector<float>& out) {
    // A NaN or infinity would stay in the filter's running sum and the levels
    // for good: taken as silence.
    for (std::size_t i = 0; i < count; ++i) step(std::isfinite(in[i]) ? in[i] : 0.0f, out);
}

void BitRecovery::process(std::size_t count, const std::int16_t* in, std::vector<float>& out) {
    // Only the shape of the audio matters, never its level.
    for (std::size_t i = 0; i < count; ++i) step(static_cast<float>(in[i]), out);
}

inline void BitRecovery::step(float x, std::vector<float>& out) {
    history_[count_ & mask_] = filter_.step(x);
    ++count_;
    // A decision at time t interpolates between the samples either side of it.
    if (static_cast<double>(count_) >= next_ + 2) decide(out);
}

float BitRecovery::at(double t) const {
    const double whole = std::floor(t);
    const auto i = static_cast<std::uint64_t>(whole);
    const float f = static_cast<float>(t - whole);
    const float a = history_[i & mask_], b = history_[(i + 1) & mask_];
    return a + f * (b - a);
}

// Timing: the midpoint between two bits of different value lies on the midline
// when the clock is right, and on the side of the later bit when it is late
// (Gardner's detector); the error is the midpoint's value times the swing, in
// soft units about twice the timing error in bits.
void BitRecovery::decide(std::vector<float>& out) {
    const double period = nominal_ * (1 + rate_);
    const double raw = at(next_);
    const double middle = at(next_ - 0.5 * period);
    if (!started_) {
        started_ = true;
        high_ = low_ = raw;
    }
    const double amplitude =
        std::max(level(), 1e-12 * (std::fabs(high_) + std::fabs(low_)) + 1e-30);
    const double clip = options_.clip;
    const double s = std::clamp((raw - dc()) / amplitude, -clip, clip);
    const double m = std::clamp((middle - dc()) / amplitude, -clip, clip);
    const double error = 0.25 * m * (previous_ - s);  // about the timing error in bits
    previous_ = s;
    out.push_back(static_cast<float>(s));
    ++bits_;
    const bool learnt = highCount_ >= 2 && lowCount_ >= 2;
    track(learnt ? std::clamp(raw, dc() - clip * amplitude, dc() + clip * amplitude) : raw);

    next_ += period;
    // Until both levels have been seen there is no midline to time against.
    if (!learnt) return;
    // Gear shift: fast at first, then down to the loop gain.
    gain_ = options_.loopGain + (gain_ - options_.loopGain) * (1 - 1 / options_.gearBits);
    const double e = std::clamp(error, -0.5, 0.5);
    rate_ = std::clamp(rate_ + options_.rateGain * gain_ * e, -0.01, 0.01);
    next_ += gain_ * e * period;
}

// DC and level: the midpoint and half the distance of the average levels of the
// bits decided high and low. Unlike a plain average this does not lean towards
// whichever bit value happens to be sent more often, and it follows the DC of a
// receiver tuned off frequency within a few dozen bits. Each average starts as a
// plain mean, so the first frames are not lost.
void BitRecovery::track(double s) {
    auto update = [this](double& level, double& count, double x) {
        const double weight = count < options_.levelBits ? 1 / (count + 1) : 1 / options_.levelBits;
        if (count < options_.levelBits) count += 1;
        level += weight * (x - level);
    };
    const bool high = s > dc();
    if (high) {
        update(high_, highCount_, s);
        sinceHigh_ = 0;
        ++sinceLow_;
    } else {
        update(low_, lowCount_, s);
        sinceLow_ = 0;
        ++sinceHigh_;
    }
    // A level not seen for longer than any run of the channel is forgotten and
    // learnt afresh from the bits on its side of the other.
    if (sinceHigh_ > options_.staleBits) {
        high_ = low_;
        highCount_ = 0;
        sinceHigh_ = 0;
    }
    if (sinceLow_ > options_.staleBits) {
        low_ = high_;
        lowCount_ = 0;
        sinceLow_ = 0;
    }
}

}  // namespace dsp
