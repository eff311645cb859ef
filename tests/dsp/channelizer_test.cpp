// The channelizer: a channel moved to zero and kept, its neighbours removed,
// at the rate and delay it says.
#include "dsp/channelizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<dsp::Iq> tone(double hz, double rate, std::size_t n, double amplitude = 0.5) {
    std::vector<dsp::Iq> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] =
            std::polar(static_cast<float>(amplitude), static_cast<float>(2 * kPi * hz * i / rate));
    return x;
}

// Mean power of the second half (past any start-up).
double power(const std::vector<dsp::Iq>& y) {
    double p = 0;
    for (std::size_t i = y.size() / 2; i < y.size(); ++i) p += std::norm(y[i]);
    return p / static_cast<double>(y.size() - y.size() / 2);
}

// The frequency of a tone, from the mean phase step.
double frequency(const std::vector<dsp::Iq>& y, double rate) {
    std::complex<double> sum(0, 0);
    for (std::size_t i = y.size() / 2 + 1; i < y.size(); ++i)
        sum += std::complex<double>(y[i] * std::conj(y[i - 1]));
    return std::arg(sum) * rate / (2 * kPi);
}

}  // namespace

struct RateCase {
    const char* name;
    double rate;
    int decimation;
    std::vector<int> stages;
};

class ChannelizerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ChannelizerRates, DividesToAtLeast48k) {
    const RateCase c = GetParam();
    dsp::Channelizer ch(c.rate, 8000);
    EXPECT_EQ(ch.decimation(), c.decimation);
    EXPECT_GE(ch.outputRate(), 48000);
    EXPECT_EQ(dsp::decimationStages(c.decimation), c.stages);
    const int product = std::accumulate(c.stages.begin(), c.stages.end(), 1, std::multiplies<>());
    EXPECT_EQ(product, c.decimation);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChannelizerRates,
                         ::testing::Values(RateCase{"rate2400000", 2400000, 50, {25, 2}},
                                           RateCase{"rate2048000", 2048000, 42, {21, 2}},
                                           RateCase{"rate1024000", 1024000, 21, {7, 3}},
                                           RateCase{"rate250000", 250000, 5, {5}},
                                           RateCase{"rate48000", 48000, 1, {1}},
                                           RateCase{"rate10000000", 10000000, 200, {25, 4, 2}}),
                         [](const ::testing::TestParamInfo<RateCase>& i) {
                             return std::string(i.param.name);
                         });

// A carrier 150 kHz off comes out at 0 (and a tone 1 kHz above it at 1 kHz),
// at full level; one 25 kHz from the channel is gone.
TEST(Channelizer, KeepsTheChannelAndRemovesItsNeighbours) {
    const double rate = 2400000;
    for (double within : {0.0, 1000.0, -6000.0}) {
        dsp::Channelizer ch(rate, 8000);
        ch.tune(150000);
        std::vector<dsp::Iq> y;
        const auto x = tone(150000 + within, rate, 240000);
        ch.process(x.data(), x.size(), y);
        EXPECT_EQ(y.size(), 4800u);
        EXPECT_NEAR(frequency(y, ch.outputRate()), within, 1.0) << within;
        EXPECT_NEAR(10 * std::log10(power(y) / 0.25), 0.0, 0.1) << within;
    }
    for (double away : {25000.0, -25000.0, 300000.0, 1000000.0}) {
        dsp::Channelizer ch(rate, 8000);
        ch.tune(150000);
        std::vector<dsp::Iq> y;
        const auto x = tone(150000 + away, rate, 240000);
        ch.process(x.data(), x.size(), y);
        EXPECT_LT(10 * std::log10(power(y) / 0.25), -60.0) << away;
    }
}

// Blocks of any size give the same output as one block.
TEST(Channelizer, BlockSizesDoNotMatter) {
    const double rate = 1024000;
    const auto x = tone(-70000, rate, 50000);
    dsp::Channelizer whole(rate, 8000), pieces(rate, 8000);
    whole.tune(-71000);
    pieces.tune(-71000);
    std::vector<dsp::Iq> a, b;
    whole.process(x.data(), x.size(), a);
    std::size_t at = 0;
    for (std::size_t n = 1; at < x.size(); n = n * 3 + 1) {
        const std::size_t take = std::min(n % 997 + 1, x.size() - at);
        pieces.process(x.data() + at, take, b);
        at += take;
    }
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(std::abs(a[i] - b[i]), 0.0, 1e-5) << i;
}

// The delay it reports is where a step comes out half way.
TEST(Channelizer, ReportsItsDelay) {
    const double rate = 2400000;
    dsp::Channelizer ch(rate, 8000);
    std::vector<dsp::Iq> x(48000, dsp::Iq(0, 0)), y;
    for (std::size_t i = 24000; i < x.size(); ++i) x[i] = dsp::Iq(1, 0);
    ch.process(x.data(), x.size(), y);
    std::size_t half = 0;
    while (half < y.size() && y[half].real() < 0.5f) ++half;
    const double stepAt = 24000 / 50.0;
    EXPECT_NEAR(static_cast<double>(half) - stepAt, ch.delay(), 1.5);
    EXPECT_GT(ch.delay(), 1.0);
}
