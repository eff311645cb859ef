#include "dsp/fir.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {
constexpr double kPi = std::numbers::pi;
}

std::vector<double> lowPassTaps(double cutoff, int taps) {
    std::vector<double> h(static_cast<std::size_t>(taps));
    const int mid = taps / 2;
    double sum = 0;
    for (int i = 0; i < taps; ++i) {
        const double m = i - mid;
        const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * m) / (kPi * m);
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / (taps - 1)) +
                         0.08 * std::cos(4 * kPi * i / (taps - 1));
        h[static_cast<std::size_t>(i)] = sinc * w;
        sum += sinc * w;
    }
    for (double& c : h) c /= sum;
    return h;
}

int tapsForTransition(double sampleRate, double transitionHz) {
    return static_cast<int>(std::ceil(5.5 * sampleRate / transitionHz)) | 1;
}

}  // namespace dsp
