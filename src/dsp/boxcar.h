// The average over one bit: the filter matched to a rectangular bit, and very
// nearly to a Gaussian-shaped one. A bit that is not a whole number of samples
// long gets a fractional tap at the old end, so the filter stays matched at any
// audio rate. A running sum, refreshed now and then so rounding cannot build up
// over hours of audio.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace dsp {

class Boxcar {
  public:
    explicit Boxcar(double length) {
        const double l = length < 1 ? 1 : length;
        whole_ = static_cast<int>(std::floor(l));
        fraction_ = l - whole_;
        gain_ = 1.0 / l;
        history_.assign(static_cast<std::size_t>(whole_) + 1, 0.0f);
    }

    float step(float x) {
        const std::size_t n = history_.size();
        history_[head_] = x;
        head_ = head_ + 1 == n ? 0 : head_ + 1;
        const float oldest = history_[head_];
        sum_ += static_cast<double>(x) - oldest;
        if (++sinceResum_ == 65536) resum();
        return static_cast<float>((sum_ + fraction_ * oldest) * gain_);
    }

    // The delay of the filter's centre of weight, in samples.
    double delay() const { return (0.5 * whole_ * (whole_ - 1) + fraction_ * whole_) * gain_; }

  private:
    void resum() {
        double s = 0;
        const std::size_t n = history_.size();
        for (std::size_t k = 1; k < n; ++k) s += history_[(head_ + k) % n];
        sum_ = s;
        sinceResum_ = 0;
    }

    std::vector<float> history_;
    std::size_t head_ = 0;
    int whole_;
    double fraction_;
    double gain_;
    double sum_ = 0;
    std::uint32_t sinceResum_ = 0;
};

}  // namespace dsp
