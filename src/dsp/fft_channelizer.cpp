#include "dsp/fft_channelizer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <numbers>

#include "dsp/fir.h"

namespace dsp {

namespace {
// Outputs of a channel a block, and the part of them that overlap-save
// throws away (the filter's length, in output samples, is at most that).
constexpr std::size_t kOutputs = 128;
constexpr std::size_t kDiscarded = 32;
// The anti-alias filter, in parts of the output rate: flat to this...
constexpr double kPass = 0.25;
// ... and closed from this (what lies beyond a channel's half rate is not
// taken at all, so nothing folds back into its band).
constexpr double kStop = 0.45;
std::mutex planning;
}  // namespace

FftChannelizer::FftChannelizer(double inputRate, int decimation)
    : inputRate_(inputRate), decimation_(std::max(1, decimation)) {
    const auto d = static_cast<std::size_t>(decimation_);
    size_ = kOutputs * d;
    hop_ = (kOutputs - kDiscarded) * d;
    const double out = outputRate();
    std::size_t taps =
        static_cast<std::size_t>(tapsForTransition(inputRate, (kStop - kPass) * out));
    taps = std::min(taps, kDiscarded * d + 1) | 1;
    taps_ = taps;
    const std::vector<double> h =
        lowPassTaps(0.5 * (kPass + kStop) * out / inputRate, static_cast<int>(taps));

    // FFTW's own arrays (aligned for its vector code), planned once: planning
    // is not thread-safe, so it happens under a lock shared by every instance.
    const std::lock_guard<std::mutex> hold(planning);
    wide_ = static_cast<Iq*>(fftwf_malloc(size_ * sizeof(Iq)));
    wideOut_ = static_cast<Iq*>(fftwf_malloc(size_ * sizeof(Iq)));
    narrow_ = static_cast<Iq*>(fftwf_malloc(kOutputs * sizeof(Iq)));
    narrowOut_ = static_cast<Iq*>(fftwf_malloc(kOutputs * sizeof(Iq)));
    auto plan = [](std::size_t n, Iq* in, Iq* out, int sign) {
        return fftwf_plan_dft_1d(static_cast<int>(n), reinterpret_cast<fftwf_complex*>(in),
                                 reinterpret_cast<fftwf_complex*>(out), sign, FFTW_ESTIMATE);
    };
    // The filter's response, once, with the inverse transform's 1/N in it.
    fftwf_plan once = plan(size_, wide_, wideOut_, FFTW_FORWARD);
    std::fill(wide_, wide_ + size_, Iq(0));
    for (std::size_t i = 0; i < h.size(); ++i) wide_[i] = Iq(static_cast<float>(h[i]), 0);
    fftwf_execute(once);
    fftwf_destroy_plan(once);
    weights_.resize(kOutputs);
    const auto half = static_cast<std::ptrdiff_t>(kOutputs / 2);
    for (std::ptrdiff_t j = -half; j < half; ++j) {
        const std::size_t bin =
            static_cast<std::size_t>((j + static_cast<std::ptrdiff_t>(size_))) % size_;
        weights_[static_cast<std::size_t>((j + half * 2) % (half * 2))] =
            wideOut_[bin] / static_cast<float>(size_);
    }
    widePlan_ = plan(size_, wide_, wideOut_, FFTW_FORWARD);
    narrowPlan_ = plan(kOutputs, narrow_, narrowOut_, FFTW_BACKWARD);
    // The first block starts as far before the first sample as it throws away,
    // so that output n is that of capture sample n x decimation.
    history_.assign(size_ - hop_, Iq(0));
}

FftChannelizer::~FftChannelizer() {
    const std::lock_guard<std::mutex> hold(planning);
    fftwf_destroy_plan(static_cast<fftwf_plan>(widePlan_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(narrowPlan_));
    fftwf_free(wide_);
    fftwf_free(wideOut_);
    fftwf_free(narrow_);
    fftwf_free(narrowOut_);
}

int FftChannelizer::channelFor(double offsetHz, double& residualHz) const {
    const long n = std::lround(offsetHz / spacing());
    residualHz = offsetHz - static_cast<double>(n) * spacing();
    const long m = static_cast<long>(size_);
    return static_cast<int>(((n % m) + m) % m);
}

double FftChannelizer::delay() const {
    return 0.5 * static_cast<double>(taps_ - 1) / decimation_;
}

void FftChannelizer::keep(const std::vector<int>& channels) {
    kept_ = channels;
}

void FftChannelizer::process(const Iq* in, std::size_t count) {
    std::size_t at = 0;
    while (at < count) {
        const std::size_t n = std::min(count - at, size_ - history_.size());
        history_.insert(history_.end(), in + at, in + at + n);
        at += n;
        if (history_.size() < size_) break;
        block();
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(hop_));
    }
}

void FftChannelizer::block() {
    const std::uint64_t b = blocks_++;
    if (kept_.empty()) return;
    std::memcpy(static_cast<void*>(wide_), history_.data(), size_ * sizeof(Iq));
    fftwf_execute(static_cast<fftwf_plan>(widePlan_));
    const auto half = kOutputs / 2;
    for (int c : kept_) {
        const auto centre = static_cast<std::size_t>(c);
        // The bins from half a channel's rate below its centre to half above,
        // in the order the inverse transform takes them (its centre first).
        for (std::size_t j = 0; j < kOutputs; ++j) {
            const std::size_t from = j < half ? j : size_ - kOutputs + j;
            narrow_[j] = wideOut_[(centre + from) % size_] * weights_[j];
        }
        fftwf_execute(static_cast<fftwf_plan>(narrowPlan_));
        // The block's transform takes its time from the block's start: the
        // channel's shift to zero is turned on by the samples before it.
        const std::uint64_t turns =
            (static_cast<std::uint64_t>(centre) * hop_ % size_) * (b % size_) % size_;
        const Iq phase =
            std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * static_cast<double>(turns) /
                                                static_cast<double>(size_)));
        std::vector<Iq>& out = outputs_[c];
        for (std::size_t q = kDiscarded; q < kOutputs; ++q) out.push_back(narrowOut_[q] * phase);
    }
}

}  // namespace dsp
