#include "dsp/filter_bank.h"

#include <algorithm>
#include <cmath>
#include <complex>

// liquid.h takes std::complex for its complex types when included after <complex>.
#include <liquid/liquid.h>

namespace dsp {

namespace {
// The prototype's half-length in output samples: with a pass band to 5/6 of
// the spacing and a stop band from 7/6 of it, 60 dB down.
constexpr unsigned kSemiLength = 6;
constexpr float kStopDb = 60;
}  // namespace

FilterBank::FilterBank(double inputRate, int decimation)
    : inputRate_(inputRate), decimation_(std::max(1, decimation)) {
    const unsigned m = static_cast<unsigned>(channels());
    // A low-pass as wide as the spacing: cutoff at one spacing, the
    // transition its third (what the semi-length allows at 60 dB).
    std::vector<float> h(2 * m * kSemiLength);
    liquid_firdes_kaiser(static_cast<unsigned>(h.size()), 1.0f / static_cast<float>(m), kStopDb,
                         0.0f, h.data());
    // The bank divides the level by channels over decimation (two): a
    // carrier comes out at the level it went in.
    for (float& t : h) t *= 2;
    bank_ = firpfbchr_crcf_create(m, static_cast<unsigned>(decimation_), kSemiLength, h.data());
    frame_.resize(m);
    outputs_.resize(m);
    pending_.reserve(static_cast<std::size_t>(decimation_));
}

FilterBank::~FilterBank() {
    firpfbchr_crcf_destroy(static_cast<firpfbchr_crcf>(bank_));
}

int FilterBank::channelFor(double offsetHz, double& residualHz) const {
    const long n = std::lround(offsetHz / spacing());
    residualHz = offsetHz - static_cast<double>(n) * spacing();
    const long m = channels();
    return static_cast<int>(((n % m) + m) % m);
}

void FilterBank::keep(const std::vector<int>& channels) {
    kept_ = channels;
}

void FilterBank::process(const Iq* in, std::size_t count) {
    auto* bank = static_cast<firpfbchr_crcf>(bank_);
    const auto p = static_cast<std::size_t>(decimation_);
    auto frame = [&](const Iq* block) {
        firpfbchr_crcf_push(bank, const_cast<Iq*>(block));
        firpfbchr_crcf_execute(bank, frame_.data());
        for (int c : kept_)
            outputs_[static_cast<std::size_t>(c)].push_back(frame_[static_cast<std::size_t>(c)]);
    };
    std::size_t at = 0;
    if (!pending_.empty()) {
        const std::size_t n = std::min(p - pending_.size(), count);
        pending_.insert(pending_.end(), in, in + n);
        at = n;
        if (pending_.size() < p) return;
        frame(pending_.data());
        pending_.clear();
    }
    for (; at + p <= count; at += p) frame(in + at);
    pending_.insert(pending_.end(), in + at, in + count);
}

}  // namespace dsp
