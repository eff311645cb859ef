// The slowly moving mean of a signal: the DC a receiver tuned off frequency
// puts on its discriminator output. A one-pole average with a time constant
// in samples; until that many samples have come it is a plain mean, so the
// first estimate is good at once rather than a ramp up from zero.
#pragma once

#include <cstddef>

namespace dsp {

class DcTracker {
  public:
    explicit DcTracker(double timeConstantSamples)
        : limit_(timeConstantSamples < 1 ? 1 : timeConstantSamples) {}

    // Takes one sample; returns the mean after it.
    double step(double x) {
        if (count_ < limit_) count_ += 1;
        mean_ += (x - mean_) / count_;
        return mean_;
    }
    // Writes each sample less the mean before it was taken.
    void process(std::size_t count, const float* in, float* out) {
        for (std::size_t i = 0; i < count; ++i) {
            const double m = mean_;
            step(in[i]);
            out[i] = static_cast<float>(in[i] - m);
        }
    }

    double mean() const { return mean_; }
    void reset() {
        mean_ = 0;
        count_ = 0;
    }

  private:
    double limit_;
    double count_ = 0;
    double mean_ = 0;
};

}  // namespace dsp
