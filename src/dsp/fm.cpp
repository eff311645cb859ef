#include "dsp/fm.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {
constexpr double kPi = std::numbers::pi;
}

std::complex<double> FmModulator::step(double frequencyHz) {
    phase_ += 2 * kPi * frequencyHz / sampleRate_;
    if (phase_ > kPi) phase_ -= 2 * kPi;
    if (phase_ < -kPi) phase_ += 2 * kPi;
    return std::polar(1.0, phase_);
}

void FmModulator::process(std::size_t count, const double* frequencyHz, std::complex<double>* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = step(frequencyHz[i]);
}

void QuadratureDiscriminator::process(std::size_t count, const std::complex<double>* in,
                                      double* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = step(in[i]);
}

void QuadratureDiscriminator::process(std::size_t count, const std::complex<float>* in,
                                      float* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(step(std::complex<double>(in[i])));
}

}  // namespace dsp
