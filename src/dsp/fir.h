// FIR filters: the design of a windowed-sinc low-pass, and a filter that runs
// it over a stream of real or complex samples a block at a time.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

// Windowed-sinc low-pass (Blackman window), unity gain at DC. `cutoff` in
// cycles per sample (0 to 0.5), `taps` odd for a whole-sample delay.
std::vector<double> lowPassTaps(double cutoff, int taps);

// Taps for a transition band of `transitionHz` at `sampleRate`: the Blackman
// window needs about 5.5 sample rates per transition width (made odd).
int tapsForTransition(double sampleRate, double transitionHz);

// y[n] = sum over k of h[k] x[n - k], the input taken as zero before the first
// sample. The sum runs from the newest sample to the oldest, always in that
// order, so a block split anywhere gives the same output to the last bit.
template <typename Sample>
class FirFilter {
  public:
    explicit FirFilter(std::vector<double> taps)
        : taps_(std::move(taps)), history_(2 * taps_.size(), Sample{}) {}

    // Filters `count` samples of `in` into `out` (which may be `in`).
    void process(std::size_t count, const Sample* in, Sample* out) {
        const std::size_t n = taps_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The history is kept twice over, so the newest n samples always
            // lie in one piece.
            head_ = head_ == 0 ? n - 1 : head_ - 1;
            history_[head_] = history_[head_ + n] = in[i];
            const Sample* x = &history_[head_];
            Sample sum{};
            for (std::size_t k = 0; k < n; ++k) sum += taps_[k] * x[k];
            out[i] = sum;
        }
    }

    const std::vector<double>& taps() const { return taps_; }
    // The delay of a symmetric filter, in samples.
    std::size_t delay() const { return taps_.size() / 2; }

  private:
    std::vector<double> taps_;
    std::vector<Sample> history_;
    std::size_t head_ = 0;
};

using RealFir = FirFilter<double>;
using ComplexFir = FirFilter<std::complex<double>>;

}  // namespace dsp
