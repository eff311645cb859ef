// Gaussian noise for the synthesizer: Box-Muller on our own uniform draw, so a
// seed gives the same recording with every standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace synth {

class Gaussian {
  public:
    explicit Gaussian(std::uint64_t seed) : engine_(seed) {}
    double operator()() {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        double u1 = uniform();
        while (u1 <= 0) u1 = uniform();
        const double u2 = uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        constexpr double kTwoPi = 6.283185307179586;
        spare_ = r * std::sin(kTwoPi * u2);
        haveSpare_ = true;
        return r * std::cos(kTwoPi * u2);
    }

  private:
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    std::mt19937_64 engine_;
    double spare_ = 0;
    bool haveSpare_ = false;
};

}  // namespace synth
