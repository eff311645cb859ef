#include "dsp/resampler.h"

#include <algorithm>
#include <complex>

#include "dsp/fir.h"

// liquid.h takes std::complex for its complex types when included after <complex>.
#include <liquid/liquid.h>

namespace dsp {

namespace {

template <typename Sample>
struct Liquid;

template <>
struct Liquid<std::complex<float>> {
    using Object = msresamp_crcf;
    static Object create(float r, float as) { return msresamp_crcf_create(r, as); }
    static void destroy(Object q) { msresamp_crcf_destroy(q); }
    static float delay(Object q) { return msresamp_crcf_get_delay(q); }
    static unsigned run(Object q, const std::complex<float>* x, unsigned n,
                        std::complex<float>* y) {
        unsigned written = 0;
        msresamp_crcf_execute(q, const_cast<std::complex<float>*>(x), n, y, &written);
        return written;
    }
};

template <>
struct Liquid<float> {
    using Object = msresamp_rrrf;
    static Object create(float r, float as) { return msresamp_rrrf_create(r, as); }
    static void destroy(Object q) { msresamp_rrrf_destroy(q); }
    static float delay(Object q) { return msresamp_rrrf_get_delay(q); }
    static unsigned run(Object q, const float* x, unsigned n, float* y) {
        unsigned written = 0;
        msresamp_rrrf_execute(q, const_cast<float*>(x), n, y, &written);
        return written;
    }
};

// liquid takes its input a block of this many samples at a time.
constexpr std::size_t kChunk = 4096;

}  // namespace

template <typename Sample>
Resampler<Sample>::Resampler(double ratio, double stopBandDb)
    : ratio_(ratio),
      state_(Liquid<Sample>::create(static_cast<float>(ratio), static_cast<float>(stopBandDb))) {}

template <typename Sample>
Resampler<Sample>::~Resampler() {
    if (state_) Liquid<Sample>::destroy(static_cast<typename Liquid<Sample>::Object>(state_));
}

template <typename Sample>
double Resampler<Sample>::delay() const {
    return Liquid<Sample>::delay(static_cast<typename Liquid<Sample>::Object>(state_));
}

template <typename Sample>
void Resampler<Sample>::process(std::size_t count, const Sample* in, std::vector<Sample>& out) {
    auto* q = static_cast<typename Liquid<Sample>::Object>(state_);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        // Room for the most the block can give, with the one sample more that
        // the arbitrary stage may add.
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(2 + 2 * ratio_ * static_cast<double>(n)));
        const unsigned written =
            Liquid<Sample>::run(q, in + done, static_cast<unsigned>(n), out.data() + start);
        out.resize(start + written);
        done += n;
    }
}

template <typename Sample>
Decimator<Sample>::Decimator(int factor, double passFraction) : factor_(factor < 1 ? 1 : factor) {
    // The band edge of the output sits at 0.5 / factor cycles per input sample;
    // the transition runs from passFraction of it to it.
    const double edge = 0.5 / factor_;
    const double transition = edge * (1 - passFraction);
    const int n = tapsForTransition(1.0, transition);
    const std::vector<double> h = lowPassTaps(edge * (1 + passFraction) / 2, n);
    taps_.assign(h.begin(), h.end());
    history_.assign(2 * taps_.size(), Sample{});
}

template <typename Sample>
void Decimator<Sample>::process(std::size_t count, const Sample* in, std::vector<Sample>& out) {
    const std::size_t n = taps_.size();
    for (std::size_t i = 0; i < count; ++i) {
        head_ = head_ == 0 ? n - 1 : head_ - 1;
        history_[head_] = history_[head_ + n] = in[i];
        if (phase_-- > 0) continue;
        phase_ = factor_ - 1;
        const Sample* x = &history_[head_];
        Sample sum{};
        for (std::size_t k = 0; k < n; ++k) sum += taps_[k] * x[k];
        out.push_back(sum);
    }
}

template class Resampler<std::complex<float>>;
template class Resampler<float>;
template class Decimator<std::complex<float>>;
template class Decimator<float>;

}  // namespace dsp
