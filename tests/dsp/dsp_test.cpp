#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include "dsp/dc_tracker.h"
#include "dsp/fir.h"
#include "dsp/fm.h"
#include "dsp/resampler.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(LowPass, HasUnityGainAtDcAndIsSymmetric) {
    const std::vector<double> h = dsp::lowPassTaps(0.1, 41);
    ASSERT_EQ(h.size(), 41u);
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-12);
    for (std::size_t i = 0; i < h.size(); ++i) EXPECT_NEAR(h[i], h[h.size() - 1 - i], 1e-15);
}

TEST(LowPass, PassesTheBandAndStopsBeyondIt) {
    // Gain at a frequency f (cycles per sample) of the taps.
    auto gain = [](const std::vector<double>& h, double f) {
        std::complex<double> g = 0;
        for (std::size_t k = 0; k < h.size(); ++k) g += h[k] * std::polar(1.0, -2 * kPi * f * k);
        return std::abs(g);
    };
    const int taps = dsp::tapsForTransition(48000, 3200);
    EXPECT_EQ(taps, 83);
    const std::vector<double> h = dsp::lowPassTaps(8000.0 / 48000, taps);
    EXPECT_NEAR(gain(h, 5000.0 / 48000), 1.0, 0.01);
    EXPECT_LT(gain(h, 11000.0 / 48000), 1e-3);  // the Blackman window's stop band: -74 dB
}

TEST(FirFilter, ImpulseGivesTheTapsAndBlocksMakeNoDifference) {
    const std::vector<double> h = dsp::lowPassTaps(0.2, 15);
    std::vector<double> x(100, 0.0);
    x[0] = 1;
    for (std::size_t i = 20; i < x.size(); ++i) x[i] = std::sin(0.3 * i) + 0.1 * (i % 7);
    dsp::RealFir whole(h);
    std::vector<double> a(x.size());
    whole.process(x.size(), x.data(), a.data());
    for (std::size_t k = 0; k < h.size(); ++k) EXPECT_DOUBLE_EQ(a[k], h[k]);

    dsp::RealFir pieces(h);
    std::vector<double> b(x.size());
    const std::size_t cuts[] = {0, 1, 2, 17, 18, 60, 100};
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c)
        pieces.process(cuts[c + 1] - cuts[c], x.data() + cuts[c], b.data() + cuts[c]);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(a[i], b[i]) << "sample " << i;
}

TEST(FirFilter, FiltersInPlace) {
    const std::vector<double> h = {0.25, 0.5, 0.25};
    std::vector<std::complex<double>> x = {{4, 0}, {0, 4}, {0, 0}, {8, 8}};
    dsp::ComplexFir f(h);
    f.process(x.size(), x.data(), x.data());
    EXPECT_EQ(x[0], std::complex<double>(1, 0));
    EXPECT_EQ(x[1], std::complex<double>(2, 1));
    EXPECT_EQ(x[2], std::complex<double>(1, 2));
    EXPECT_EQ(x[3], std::complex<double>(2, 3));
}

TEST(Fm, DiscriminatorGivesBackTheModulatingFrequency) {
    const double fs = 48000;
    std::vector<double> f(2000);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = 3000 * std::sin(2 * kPi * 600 * i / fs) - 1500;
    dsp::FmModulator modulator(fs);
    std::vector<std::complex<double>> z(f.size());
    modulator.process(f.size(), f.data(), z.data());
    for (const auto& s : z) EXPECT_NEAR(std::abs(s), 1.0, 1e-12);
    dsp::QuadratureDiscriminator discriminator;
    std::vector<double> d(f.size());
    discriminator.process(z.size(), z.data(), d.data());
    for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR(d[i] * fs / (2 * kPi), f[i], 1e-6) << "sample " << i;
}

TEST(Fm, DiscriminatorIgnoresTheLevelInSinglePrecision) {
    std::vector<std::complex<float>> z;
    for (int i = 0; i < 50; ++i) z.push_back(std::polar(0.001f + i * 0.5f, 0.25f * i));
    dsp::QuadratureDiscriminator discriminator;
    std::vector<float> d(z.size());
    discriminator.process(z.size(), z.data(), d.data());
    for (std::size_t i = 1; i < d.size(); ++i) EXPECT_NEAR(d[i], 0.25f, 1e-4);
}

TEST(DcTracker, StartsAsAPlainMeanThenForgets) {
    dsp::DcTracker dc(100);
    EXPECT_DOUBLE_EQ(dc.step(2.0), 2.0);
    EXPECT_DOUBLE_EQ(dc.step(4.0), 3.0);
    for (int i = 0; i < 98; ++i) dc.step(3.0);
    EXPECT_NEAR(dc.mean(), 3.0, 1e-12);
    // A step of the DC is followed with the time constant: 1 - 1/e after it.
    for (int i = 0; i < 100; ++i) dc.step(13.0);
    EXPECT_NEAR(dc.mean(), 3.0 + 10 * (1 - std::pow(0.99, 100)), 1e-9);
}

TEST(DcTracker, ProcessTakesTheMeanOffTheSignal) {
    dsp::DcTracker dc(50);
    std::vector<float> x(2000), y(2000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.4f + (i % 2 ? 0.1f : -0.1f);
    dc.process(x.size(), x.data(), y.data());
    for (std::size_t i = 1000; i < y.size(); ++i) EXPECT_NEAR(std::fabs(y[i]), 0.1, 0.01);
}

// A tone through a rate converter: the output count follows the ratio, a tone
// in the band comes out at its frequency and level, one beyond it does not.
template <typename Convert>
void checkTone(Convert&& convert, double inRate, double outRate, double tone, double expectGain) {
    const std::size_t n = static_cast<std::size_t>(inRate / 5);  // 200 ms
    std::vector<std::complex<float>> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::polar(1.0f, static_cast<float>(2 * kPi * tone * i / inRate));
    std::vector<std::complex<float>> y;
    convert(x, y);
    EXPECT_NEAR(static_cast<double>(y.size()), n * outRate / inRate,
                3 + 0.001 * n * outRate / inRate);
    // Level and frequency over the second half, past the filters' start.
    double level = 0, step = 0;
    for (std::size_t i = y.size() / 2; i < y.size(); ++i) {
        level += std::abs(y[i]);
        step += std::arg(y[i] * std::conj(y[i - 1]));
    }
    const double m = static_cast<double>(y.size() - y.size() / 2);
    EXPECT_NEAR(level / m, expectGain, 0.02);
    if (expectGain > 0.5) {
        EXPECT_NEAR(step / m * outRate / (2 * kPi), tone, 1.0);
    }
}

TEST(Resampler, ConvertsByAnyRatio) {
    for (double outRate : {48000.0, 44100.0, 96000.0}) {
        SCOPED_TRACE(outRate);
        auto run = [&](const auto& x, auto& y) {
            dsp::ComplexResampler r(outRate / 2400000.0);
            r.process(x.size(), x.data(), y);
        };
        checkTone(run, 2400000, outRate, 5000, 1.0);
        checkTone(run, 2400000, outRate, 0.9 * outRate, 0.0);
    }
}

TEST(Resampler, RealSamplesAndSmallBlocks) {
    dsp::RealResampler r(0.5);
    std::vector<float> y;
    std::vector<float> x(4001, 1.0f);
    for (std::size_t i = 0; i < x.size(); i += 7)
        r.process(std::min<std::size_t>(7, x.size() - i), x.data() + i, y);
    EXPECT_NEAR(static_cast<double>(y.size()), 2000, 3);
    EXPECT_NEAR(y.back(), 1.0, 0.01);
}

TEST(Decimator, KeepsOneSampleInFactorAndStopsWhatWouldFold) {
    auto run = [](const auto& x, auto& y) {
        dsp::Decimator<std::complex<float>> d(50);
        d.process(x.size(), x.data(), y);
    };
    checkTone(run, 2400000, 48000, 5000, 1.0);
    checkTone(run, 2400000, 48000, 40000, 0.0);
}

}  // namespace
