// The FFT channelizer cuts a channel out where its carrier lies: the channel
// nearest a carrier, shifted by what is left of the offset, holds it at zero
// frequency and at its full level, whichever side of the centre it lies and
// however the capture comes in pieces (the blocks join without a step of
// phase); its band holds a call's deviation and audio and nothing a channel
// further on. At the rates the program meets: 2.4 MS/s (fifty to one) and
// 0.288 MS/s (six to one).
#include "dsp/fft_channelizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "dsp/channelizer.h"

namespace {

std::vector<dsp::Iq> carrier(double hz, double rate, std::size_t n) {
    std::vector<dsp::Iq> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::polar(0.5f, static_cast<float>(std::remainder(
                                    2 * M_PI * hz * static_cast<double>(i) / rate, 2 * M_PI)));
    return x;
}

// The level (mean and least) and frequency of a channel's output after its
// first part; a step of phase between blocks shows in the frequency's spread.
struct Measured {
    double level = 0, least = 1e9, hz = 0, spreadHz = 0;
};

Measured measure(const std::vector<dsp::Iq>& y, double rate) {
    Measured m;
    const std::size_t from = y.size() / 4;
    double sum = 0, turn = 0;
    std::vector<double> steps;
    for (std::size_t i = from; i < y.size(); ++i) {
        sum += std::abs(y[i]);
        m.least = std::min(m.least, static_cast<double>(std::abs(y[i])));
        if (i > from) {
            const double step = std::arg(y[i] * std::conj(y[i - 1]));
            turn += step;
            steps.push_back(step);
        }
    }
    const double n = static_cast<double>(y.size() - from);
    m.level = sum / n;
    m.hz = turn / (n - 1) * rate / (2 * M_PI);
    for (double s : steps)
        m.spreadHz = std::max(m.spreadHz, std::fabs(s * rate / (2 * M_PI) - m.hz));
    return m;
}

struct Rate {
    double hz;
    int decimation;
};
const Rate kRates[] = {{2400000, 50}, {288000, 6}};

TEST(FftChannelizer, ACarrierComesOutOfItsChannelAtZeroAndFullLevel) {
    for (const Rate& r : kRates) {
        // Carriers in kHz from the capture's centre: on it, half a bin off,
        // either side, near the edge.
        const double edge = r.hz / 2000 - 13;
        for (double k : {0.0, 0.1875, -0.19, 12.0, 25.0, -50.0, 100.1, -edge, edge}) {
            SCOPED_TRACE(std::to_string(r.hz) + " S/s, " + std::to_string(k) + " kHz");
            const double offset = k * 1000;
            dsp::FftChannelizer bank(r.hz, r.decimation);
            ASSERT_EQ(bank.outputRate(), 48000);
            double residual = 0;
            const int channel = bank.channelFor(offset, residual);
            EXPECT_LE(std::fabs(residual), bank.spacing() / 2 + 1e-9);
            bank.keep({channel});
            const auto x = carrier(offset, r.hz, static_cast<std::size_t>(r.hz / 5));
            // In uneven pieces, as captures come.
            for (std::size_t at = 0; at < x.size(); at += 7777)
                bank.process(x.data() + at, std::min<std::size_t>(7777, x.size() - at));
            std::vector<dsp::Iq>& y = bank.output(channel);
            // A block at a time: all of it but the last part of a block.
            const std::size_t whole = x.size() / static_cast<std::size_t>(r.decimation);
            ASSERT_LE(y.size(), whole);
            ASSERT_GE(y.size() + 128, whole);
            dsp::Oscillator fine;
            fine.set(residual, bank.outputRate());
            std::vector<dsp::Iq> shifted(y.size());
            fine.mix(y.data(), y.size(), shifted.data());
            const Measured m = measure(shifted, bank.outputRate());
            EXPECT_NEAR(m.hz, 0, 1);
            EXPECT_LT(m.spreadHz, 5);
            EXPECT_NEAR(20 * std::log10(m.level / 0.5), 0, 0.5);
            EXPECT_NEAR(20 * std::log10(m.least / 0.5), 0, 0.5);
        }
    }
}

// A channel's band: flat to 12 kHz from its centre (a call's deviation and
// audio), closed from 21.6 kHz, and what lies beyond half the channel's rate
// (which would fold back into it) is not there at all.
TEST(FftChannelizer, AChannelsBandHoldsACallAndNotTheNextChannel) {
    const struct {
        double fromCentreHz;
        double lowestDb, highestDb;
    } cases[] = {{0, -0.5, 0.5},      {8000, -0.5, 0.5},   {-12000, -1, 0.5},
                 {22000, -200, -50},  {-25000, -200, -60}, {30000, -200, -60},
                 {-36000, -200, -60}, {48000, -200, -60},  {96000, -200, -60}};
    for (const Rate& r : kRates) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(r.hz) + " S/s, " + std::to_string(c.fromCentreHz) + " Hz");
            dsp::FftChannelizer bank(r.hz, r.decimation);
            const int channel = 40;
            bank.keep({channel});
            const auto x = carrier(channel * bank.spacing() + c.fromCentreHz, r.hz,
                                   static_cast<std::size_t>(r.hz / 10));
            bank.process(x.data(), x.size());
            const Measured m = measure(bank.output(channel), bank.outputRate());
            const double db = 20 * std::log10(m.level / 0.5);
            EXPECT_GE(db, c.lowestDb);
            EXPECT_LE(db, c.highestDb);
        }
    }
}

// Two channels kept at once each get their own carrier, and a channel left
// out for a while comes back with what the capture holds now.
TEST(FftChannelizer, ChannelsKeptTogetherEachHoldTheirOwn) {
    const double rate = 288000;
    dsp::FftChannelizer bank(rate, 6);
    auto x = carrier(-50000, rate, 28800);
    const auto y = carrier(75000, rate, 28800);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
    double r1 = 0, r2 = 0;
    const int a = bank.channelFor(-50000, r1), b = bank.channelFor(75000, r2);
    bank.keep({});
    bank.process(x.data(), x.size());
    bank.keep({a, b});
    bank.process(x.data(), x.size());
    for (int c : {a, b}) {
        SCOPED_TRACE(c);
        const Measured m = measure(bank.output(c), bank.outputRate());
        EXPECT_NEAR(20 * std::log10(m.level / 0.5), 0, 0.5);
        EXPECT_NEAR(m.hz, c == a ? r1 : r2, 1);
    }
}

}  // namespace
