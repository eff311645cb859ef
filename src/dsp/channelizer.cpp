#include "dsp/channelizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/fir.h"

namespace dsp {

namespace {
constexpr double kPi = std::numbers::pi;
// Renormalise the oscillator this often: double rounding grows far slower.
constexpr unsigned kNormaliseEvery = 4096;
// Wide stages stop their band this far short of the next stage's alias: the
// channel and its guard must come through untouched.
constexpr double kChannelGuard = 1.25;
// The most one wide stage divides by.
constexpr int kWideStageLimit = 32;
}  // namespace

std::vector<float> lowPassTapsFloat(double cutoff, double sampleRate, double transitionHz) {
    const std::vector<double> h =
        lowPassTaps(std::min(cutoff, 0.5), tapsForTransition(sampleRate, transitionHz));
    return std::vector<float>(h.begin(), h.end());
}

void Oscillator::set(double hz, double sampleRate) {
    step_ = std::polar(1.0, -2 * kPi * hz / sampleRate);
}

void Oscillator::mix(const Iq* in, std::size_t count, Iq* out) {
    std::complex<double> p = phase_;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = in[i] * Iq(static_cast<float>(p.real()), static_cast<float>(p.imag()));
        p *= step_;
        if (++sinceNormalised_ == kNormaliseEvery) {
            p /= std::abs(p);
            sinceNormalised_ = 0;
        }
    }
    phase_ = p;
}

namespace {

// Four sums apiece, so the adds do not wait on each other.
inline Iq dot(const float* h, const Iq* x, std::size_t n) {
    const auto* p = reinterpret_cast<const float*>(x);
    float re[4] = {0, 0, 0, 0}, im[4] = {0, 0, 0, 0};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4)
        for (std::size_t j = 0; j < 4; ++j) {
            re[j] += h[k + j] * p[2 * (k + j)];
            im[j] += h[k + j] * p[2 * (k + j) + 1];
        }
    for (; k < n; ++k) {
        re[0] += h[k] * p[2 * k];
        im[0] += h[k] * p[2 * k + 1];
    }
    return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

inline float dot(const float* h, const float* x, std::size_t n) {
    float s[4] = {0, 0, 0, 0};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4)
        for (std::size_t j = 0; j < 4; ++j) s[j] += h[k + j] * x[k + j];
    for (; k < n; ++k) s[0] += h[k] * x[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

template <typename T>
FirDecimator<T>::FirDecimator(std::vector<float> taps, int factor)
    : taps_(taps.rbegin(), taps.rend()), factor_(std::max(factor, 1)) {
    history_.assign(taps_.size() - 1, T(0));
}

template <typename T>
void FirDecimator<T>::process(const T* in, std::size_t count, std::vector<T>& out) {
    const std::size_t n = taps_.size();
    const std::size_t keep = n - 1;
    history_.insert(history_.end(), in, in + count);
    // An output is due when the history ends at `end` (exclusive).
    std::size_t end = n + skip_;
    while (end <= history_.size()) {
        out.push_back(dot(taps_.data(), history_.data() + (end - n), n));
        end += static_cast<std::size_t>(factor_);
    }
    skip_ = end - history_.size() - 1;
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(keep));
}

template <typename T>
void FirDecimator<T>::setTaps(std::vector<float> taps) {
    const std::size_t keep = taps_.size() - 1;
    taps_.assign(taps.rbegin(), taps.rend());
    const std::size_t want = taps_.size() - 1;
    if (want > keep)
        history_.insert(history_.begin(), want - keep, T(0));
    else
        history_.erase(history_.begin(),
                       history_.begin() + static_cast<std::ptrdiff_t>(keep - want));
}

template class FirDecimator<Iq>;
template class FirDecimator<float>;

std::vector<int> decimationStages(int total) {
    std::vector<int> f;
    int rest = std::max(total, 1);
    for (int p = 2; p * p <= rest; ++p)
        while (rest % p == 0) {
            f.push_back(p);
            rest /= p;
        }
    if (rest > 1) f.push_back(rest);
    if (f.size() <= 1) return f.empty() ? std::vector<int>{1} : f;
    // A wide stage costs about the same whatever it divides by (its taps grow
    // with the factor as its outputs shrink), so the wide part is one or two
    // big stages; the channel filter, whose taps scale with the rate it runs
    // at, divides by the smallest factor last.
    const int last = f.front();
    std::vector<int> stages;
    for (std::size_t i = f.size(); i-- > 1;) {
        if (!stages.empty() && stages.back() * f[i] <= kWideStageLimit)
            stages.back() *= f[i];
        else
            stages.push_back(f[i]);
    }
    stages.push_back(last);
    return stages;
}

namespace {

// The largest division of the input rate that stays at or above the target and
// has no prime factor above 7 (so the stages stay short).
int chooseDecimation(double inputRate, double targetRate) {
    int d = std::max(1, static_cast<int>(std::floor(inputRate / targetRate)));
    for (; d > 1; --d) {
        int r = d;
        for (int p : {2, 3, 5, 7})
            while (r % p == 0) r /= p;
        if (r == 1) break;
    }
    return d;
}

}  // namespace

namespace {

// The channel filter: flat to the half width, closed two fifths of it beyond
// (or sooner, with more taps), as a receiver's IF filter.
std::vector<float> channelFilter(double halfWidthHz, double rate, int taps) {
    const std::vector<double> h = lowPassTaps(1.2 * halfWidthHz / rate, taps);
    return std::vector<float>(h.begin(), h.end());
}

int channelTaps(double halfWidthHz, double rate) {
    return tapsForTransition(rate, 0.4 * halfWidthHz);
}

}  // namespace

Channelizer::Channelizer(double inputRate, double halfWidthHz, double targetRate,
                         double narrowestHz)
    : inputRate_(inputRate), halfWidthHz_(halfWidthHz) {
    decimation_ = chooseDecimation(inputRate, targetRate);
    outputRate_ = inputRate / decimation_;
    const std::vector<int> factors =
        decimation_ > 1 ? decimationStages(decimation_) : std::vector<int>{1};
    double rate = inputRate;
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const double next = rate / factors[i];
        if (i + 1 == factors.size()) {
            lastStageRate_ = rate;
            channelTaps_ = channelTaps(narrowestHz > 0 ? narrowestHz : halfWidthHz, rate);
            stages_.emplace_back(channelFilter(halfWidthHz, rate, channelTaps_), factors[i]);
            break;
        }
        // Wide stages keep the channel and its guard; what they let through
        // beyond is removed by the stages after them.
        const double pass = halfWidthHz * kChannelGuard;
        const double stop = next - pass;
        stages_.emplace_back(
            lowPassTapsFloat(0.5 * (pass + stop) / rate, rate, std::max(stop - pass, 1.0)),
            factors[i]);
        rate = next;
    }
    tune(0);
}

void Channelizer::tune(double offsetHz) {
    offsetHz_ = offsetHz;
    oscillator_.set(offsetHz, inputRate_);
}

void Channelizer::setWidth(double halfWidthHz) {
    if (halfWidthHz == halfWidthHz_) return;
    halfWidthHz_ = halfWidthHz;
    stages_.back().setTaps(channelFilter(halfWidthHz, lastStageRate_, channelTaps_));
}

double Channelizer::delay() const {
    double rate = inputRate_, seconds = 0;
    for (const FirDecimator<Iq>& d : stages_) {
        seconds += 0.5 * static_cast<double>(d.taps() - 1) / rate;
        rate /= d.factor();
    }
    return seconds * outputRate_;
}

double Channelizer::tapsPerInput() const {
    double rate = 1, sum = 0;
    for (const FirDecimator<Iq>& d : stages_) {
        sum += rate * static_cast<double>(d.taps()) / d.factor();
        rate /= d.factor();
    }
    return sum;
}

void Channelizer::process(const Iq* in, std::size_t count, std::vector<Iq>& out) {
    mixed_.resize(count);
    oscillator_.mix(in, count, mixed_.data());
    const Iq* block = mixed_.data();
    std::size_t n = count;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const bool last = i + 1 == stages_.size();
        std::vector<Iq>& dest = last ? out : between_[i % 2];
        if (!last) dest.clear();
        stages_[i].process(block, n, dest);
        if (!last) {
            block = dest.data();
            n = dest.size();
        }
    }
}

}  // namespace dsp
