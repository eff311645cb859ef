// Rate conversion for IQ receivers: liquid-dsp's multi-stage resampler beside
// our single-stage decimator, 2.4 MS/s down to 48 kHz; and the discriminator.
// Input samples a second on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/fm.h"
#include "dsp/resampler.h"

namespace {

std::vector<std::complex<float>> iq(std::size_t n) {
    std::vector<std::complex<float>> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::polar(1.0f, 0.013f * static_cast<float>(i));
    return x;
}

void BM_LiquidResampler(benchmark::State& state) {
    const auto x = iq(240000);
    dsp::ComplexResampler r(48000.0 / 2400000.0);
    std::vector<std::complex<float>> y;
    for (auto _ : state) {
        y.clear();
        r.process(x.size(), x.data(), y);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
BENCHMARK(BM_LiquidResampler);

void BM_OwnDecimator(benchmark::State& state) {
    const auto x = iq(240000);
    dsp::Decimator<std::complex<float>> d(50);
    std::vector<std::complex<float>> y;
    for (auto _ : state) {
        y.clear();
        d.process(x.size(), x.data(), y);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
    state.counters["taps"] = static_cast<double>(d.taps());
}
BENCHMARK(BM_OwnDecimator);

void BM_Discriminator(benchmark::State& state) {
    const auto x = iq(48000);
    std::vector<float> y(x.size());
    dsp::QuadratureDiscriminator q;
    for (auto _ : state) {
        q.process(x.size(), x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
BENCHMARK(BM_Discriminator);

}  // namespace
