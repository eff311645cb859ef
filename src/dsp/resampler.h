// Sample-rate conversion by any ratio, for receivers whose rate is not the
// audio rate the decoders want (an SDR at 2.4 MS/s, a card at 44.1 kHz).
// Backed by liquid-dsp's multi-stage resampler: half-band decimators for the
// powers of two, then one arbitrary-rate stage, so the work stays small even
// at ratios of 50 and more.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

template <typename Sample>
class Resampler {
  public:
    // ratio = output rate / input rate; stopBandDb the rejection of what would
    // fold back.
    explicit Resampler(double ratio, double stopBandDb = 60);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends the output for `count` input samples to `out`.
    void process(std::size_t count, const Sample* in, std::vector<Sample>& out);

    double ratio() const { return ratio_; }
    // The delay of the filters, in output samples.
    double delay() const;

  private:
    double ratio_;
    void* state_;  // the liquid object
};

using ComplexResampler = Resampler<std::complex<float>>;
using RealResampler = Resampler<float>;

// Integer decimation through a windowed-sinc low-pass, working out only the
// samples it keeps. Simpler than the resampler, for a factor known in advance.
template <typename Sample>
class Decimator {
  public:
    // Keeps one sample in `factor`; passes `passFraction` of the output band.
    Decimator(int factor, double passFraction = 0.8);

    void process(std::size_t count, const Sample* in, std::vector<Sample>& out);
    int factor() const { return factor_; }
    std::size_t taps() const { return taps_.size(); }

  private:
    int factor_;
    std::vector<float> taps_;
    std::vector<Sample> history_;  // kept twice over, as in FirFilter
    std::size_t head_ = 0;
    int phase_ = 0;  // input samples until the next output
};

}  // namespace dsp
