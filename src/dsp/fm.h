// Frequency modulation at complex baseband, and its quadrature discriminator.
#pragma once

#include <complex>
#include <cstddef>

namespace dsp {

// Instantaneous frequency (Hz) in, unit-amplitude complex baseband out.
class FmModulator {
  public:
    explicit FmModulator(double sampleRate) : sampleRate_(sampleRate) {}

    void process(std::size_t count, const double* frequencyHz, std::complex<double>* out);
    // One sample.
    std::complex<double> step(double frequencyHz);

  private:
    double sampleRate_;
    double phase_ = 0;  // kept within -pi to pi so it never loses precision
};

// The phase step between successive samples, in radians (-pi to pi): the
// instantaneous frequency times 2 pi over the sample rate. Level-free, so it
// needs no limiter ahead of it.
class QuadratureDiscriminator {
  public:
    void process(std::size_t count, const std::complex<double>* in, double* out);
    double step(std::complex<double> z) {
        const double d = std::arg(z * std::conj(previous_));
        previous_ = z;
        return d;
    }
    // The same for single precision, as IQ from a receiver comes.
    void process(std::size_t count, const std::complex<float>* in, float* out);

  private:
    std::complex<double> previous_{1, 0};
};

}  // namespace dsp
