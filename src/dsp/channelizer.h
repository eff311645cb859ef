// One narrow channel out of a wide IQ capture: a frequency shift that brings
// the channel to zero, then low-pass filtering and decimation in a few stages,
// the last of which is the channel filter. Pure signal processing.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

using Iq = std::complex<float>;

// The low-pass of fir.h in single precision, for filters that run at
// millions of samples a second.
std::vector<float> lowPassTapsFloat(double cutoff, double sampleRate, double transitionHz);

// A complex oscillator by rotation, renormalised now and then so its
// amplitude never drifts: one complex multiply a sample.
class Oscillator {
  public:
    // Mixing by this oscillator moves a signal at +hz to 0.
    void set(double hz, double sampleRate);
    void mix(const Iq* in, std::size_t count, Iq* out);

  private:
    std::complex<double> phase_{1, 0};
    std::complex<double> step_{1, 0};
    unsigned sinceNormalised_ = 0;
};

// FIR low-pass with real taps, keeping every factor-th output; on complex
// samples (the channel stages) or real ones (audio).
template <typename T>
class FirDecimator {
  public:
    FirDecimator(std::vector<float> taps, int factor);
    // Appends the outputs due for these samples to `out`.
    void process(const T* in, std::size_t count, std::vector<T>& out);
    int factor() const { return factor_; }
    std::size_t taps() const { return taps_.size(); }
    // Another filter from the next sample on, the samples held kept (a longer
    // one starts with zeros for what it never saw).
    void setTaps(std::vector<float> taps);

  private:
    std::vector<float> taps_;  // reversed, so a dot product runs forwards
    int factor_;
    std::vector<T> history_;  // the last taps - 1 samples, then the new block
    std::size_t skip_ = 0;    // samples to pass before the next output
};

class Channelizer {
  public:
    // A channel `halfWidthHz` either side of its centre (the channel filter's
    // passband), taken from a capture at `inputRate`, coming out at about
    // `targetRate` (never less; an integer division of the input rate).
    // `narrowestHz`: the narrowest half width setWidth will be given, which
    // sets the channel filter's length for every width, so the delay never
    // changes as the width does (0: halfWidthHz).
    Channelizer(double inputRate, double halfWidthHz, double targetRate = 48000,
                double narrowestHz = 0);

    // The channel's centre relative to the capture's centre.
    void tune(double offsetHz);
    // The channel filter's half width, changed as it runs. The wide stages
    // keep what the width given at the start needs: never wider than that.
    void setWidth(double halfWidthHz);
    double width() const { return halfWidthHz_; }
    double offset() const { return offsetHz_; }
    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }
    int decimation() const { return decimation_; }
    // The filters' delay, in output samples.
    double delay() const;
    // Multiply-adds per input sample: the cost, for the benchmarks.
    double tapsPerInput() const;

    // Appends the channel's samples for `count` capture samples to `out`.
    void process(const Iq* in, std::size_t count, std::vector<Iq>& out);

  private:
    double inputRate_;
    double outputRate_;
    int decimation_;
    double offsetHz_ = 0;
    double halfWidthHz_;
    double lastStageRate_ = 0;
    int channelTaps_ = 0;
    Oscillator oscillator_;
    std::vector<FirDecimator<Iq>> stages_;
    std::vector<Iq> mixed_;
    std::vector<Iq> between_[2];
};

// The decimation factors for a total division: one or two big wide stages,
// then the channel filter dividing by the smallest prime factor.
std::vector<int> decimationStages(int total);

}  // namespace dsp
