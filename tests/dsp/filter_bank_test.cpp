// The filter bank cuts a channel out where its carrier lies: the channel
// nearest a carrier, shifted by what is left of the offset, holds it at zero
// frequency and at its full level, whichever side of the centre and wherever
// between two channel centres it lies; a carrier as far from a channel's
// centre as the deviation takes a call between two centres still comes
// through whole, and one a channel's spacing further on is gone.
#include "dsp/filter_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/channelizer.h"

namespace {

constexpr double kRate = 2400000;
constexpr int kDecimation = 50;  // 100 channels 24 kHz apart, 48 kHz each

std::vector<dsp::Iq> carrier(double hz, std::size_t n) {
    std::vector<dsp::Iq> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::polar(0.5f, static_cast<float>(2 * M_PI * hz * static_cast<double>(i) / kRate));
    return x;
}

// The mean level and frequency of a channel's output after its first part.
void measure(const std::vector<dsp::Iq>& y, double rate, double& level, double& hz) {
    const std::size_t from = y.size() / 4;
    double sum = 0, turn = 0;
    for (std::size_t i = from; i < y.size(); ++i) {
        sum += std::abs(y[i]);
        if (i > from) turn += std::arg(y[i] * std::conj(y[i - 1]));
    }
    const double n = static_cast<double>(y.size() - from);
    level = sum / n;
    hz = turn / (n - 1) * rate / (2 * M_PI);
}

// Carriers in kHz from the capture's centre: on a centre, between two, on
// either side, near the edge.
class FilterBankCarrier : public ::testing::TestWithParam<double> {};

TEST_P(FilterBankCarrier, ComesOutOfItsChannelAtZeroAndFullLevel) {
    const double offset = GetParam() * 1000;
    dsp::FilterBank bank(kRate, kDecimation);
    ASSERT_EQ(bank.outputRate(), 48000);
    double residual = 0;
    const int channel = bank.channelFor(offset, residual);
    EXPECT_LE(std::fabs(residual), bank.spacing() / 2 + 1e-9);
    bank.keep({channel});
    const auto x = carrier(offset, 240000);
    // In uneven pieces, as captures come.
    for (std::size_t at = 0; at < x.size(); at += 7777)
        bank.process(x.data() + at, std::min<std::size_t>(7777, x.size() - at));
    std::vector<dsp::Iq>& y = bank.output(channel);
    ASSERT_EQ(y.size(), x.size() / kDecimation);
    dsp::Oscillator fine;
    fine.set(residual, bank.outputRate());
    std::vector<dsp::Iq> shifted(y.size());
    fine.mix(y.data(), y.size(), shifted.data());
    double level = 0, hz = 0;
    measure(shifted, bank.outputRate(), level, hz);
    EXPECT_NEAR(hz, 0, 1);
    EXPECT_NEAR(20 * std::log10(level / 0.5), 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, FilterBankCarrier,
                         ::testing::Values(0.0, 12.0, -12.0, 11.9, 250.0, -487.5, 612.5, -1187.5,
                                           1187.5),
                         [](const ::testing::TestParamInfo<double>& i) {
                             const double k = i.param;
                             return std::string(k < 0 ? "minus" : "plus") +
                                    std::to_string(static_cast<int>(std::fabs(k) * 10)) + "hHz";
                         });

// A channel's band: flat to the spacing's half plus a call's deviation and
// audio (20 kHz from its centre), gone a spacing further (beyond 28 kHz).
TEST(FilterBank, AChannelsBandHoldsACallBetweenTwoCentresAndNotTheNext) {
    const struct {
        double fromCentreHz;
        double lowestDb, highestDb;
    } cases[] = {{0, -1, 1},         {8000, -1, 1},       {20000, -1.5, 1},  {-20000, -1.5, 1},
                 {30000, -200, -40}, {-30000, -200, -40}, {48000, -200, -50}};
    for (const auto& c : cases) {
        dsp::FilterBank bank(kRate, kDecimation);
        const int channel = 10;
        bank.keep({channel});
        const auto x = carrier(channel * bank.spacing() + c.fromCentreHz, 240000);
        bank.process(x.data(), x.size());
        double level = 0, hz = 0;
        measure(bank.output(channel), bank.outputRate(), level, hz);
        const double db = 20 * std::log10(level / 0.5);
        EXPECT_GE(db, c.lowestDb) << c.fromCentreHz;
        EXPECT_LE(db, c.highestDb) << c.fromCentreHz;
    }
}

}  // namespace
