#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/test_support.h"
#include "synth/audio.h"
#include "synth/edges.h"

namespace {

// Runs of two to five equal bits, so the middle of every bit is clear of the
// shaping of its neighbours.
std::vector<std::uint8_t> runs(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bits;
    std::uint8_t b = 0;
    while (bits.size() < count) {
        bits.insert(bits.end(), 2 + random() % 4, b);
        b ^= 1;
    }
    return bits;
}

double middleOfBit(const std::vector<float>& audio, const synth::AudioOptions& o, std::size_t k) {
    const double samplesPerBit = static_cast<double>(o.sampleRate) / o.bitRate;
    return audio[static_cast<std::size_t>(std::lround((k + 0.5) * samplesPerBit))];
}

}  // namespace

struct PolarityCase {
    int bitRate;
    bool invert;
    bool fm;
};

class SynthAudioPolarity : public ::testing::TestWithParam<PolarityCase> {};

// The audio is positive exactly where the edge synthesizer's level is 1, at
// its full level in the middle of every bit.
TEST_P(SynthAudioPolarity, PositiveWhereTheEdgeLevelIsOne) {
    const PolarityCase c = GetParam();
    synth::AudioOptions o;
    o.bitRate = c.bitRate;
    o.invert = c.invert;
    o.fm = c.fm;
    o.level = 0.4;
    const auto bits = runs(400, 3);
    const auto audio = synth::bitsToAudio(bits, o);
    for (std::size_t k = 0; k < bits.size(); ++k) {
        // Only bits inside a run: a run's last bit may meet the next run's slope.
        const bool inRun =
            k > 0 && k + 1 < bits.size() && bits[k - 1] == bits[k] && bits[k + 1] == bits[k];
        if (!inRun) continue;
        const double v = middleOfBit(audio, o, k);
        const double expected = synth::edgeLevel(bits[k], c.bitRate, c.invert) ? 0.4 : -0.4;
        EXPECT_NEAR(v, expected, 0.04) << "bit " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SynthAudioPolarity,
    ::testing::Values(PolarityCase{9600, false, false}, PolarityCase{9600, true, false},
                      PolarityCase{4800, false, false}, PolarityCase{4800, true, false},
                      PolarityCase{9600, false, true}, PolarityCase{4800, true, true}),
    [](const ::testing::TestParamInfo<PolarityCase>& i) {
        return std::string(i.param.fm ? "Fm" : "Plain") + std::to_string(i.param.bitRate) +
               (i.param.invert ? "Inverted" : "");
    });

// SNR is the signal power (level squared) over the power of the noise, which is
// white over the whole audio band.
TEST(SynthAudio, NoiseHasTheStatedPower) {
    const auto bits = runs(20000, 4);
    synth::AudioOptions o;
    o.level = 0.1;
    const auto clean = synth::bitsToAudio(bits, o);
    for (double snr : {0.0, 6.0, 20.0}) {
        o.snrDb = snr;
        const auto noisy = synth::bitsToAudio(bits, o);
        ASSERT_EQ(noisy.size(), clean.size());
        double power = 0, lag1 = 0;
        for (std::size_t i = 0; i < noisy.size(); ++i) {
            const double n = noisy[i] - clean[i];
            power += n * n;
            if (i > 0) lag1 += n * (noisy[i - 1] - clean[i - 1]);
        }
        power /= static_cast<double>(noisy.size());
        EXPECT_NEAR(power / (0.1 * 0.1), std::pow(10.0, -snr / 10),
                    0.03 * std::pow(10.0, -snr / 10))
            << snr;
        EXPECT_LT(std::fabs(lag1 / static_cast<double>(noisy.size()) / power), 0.02);  // white
    }
}

// A receiver tuned off frequency gives a DC of level times offset over deviation;
// the DC option adds its own.
TEST(SynthAudio, TuningOffsetAndDcShiftTheAudio) {
    std::vector<std::uint8_t> bits(9600);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i / 3) % 2;  // balanced
    synth::AudioOptions o;
    o.fm = true;
    o.level = 0.3;
    o.offsetHz = 1000;
    o.dc = 0.05;
    const auto audio = synth::bitsToAudio(bits, o);
    double mean = 0;
    for (float x : audio) mean += x;
    mean /= static_cast<double>(audio.size());
    EXPECT_NEAR(mean, 0.3 * 1000 / 3000 + 0.05, 0.005);

    o.fm = false;
    o.offsetHz = 0;
    const auto nrz = synth::bitsToAudio(bits, o);
    mean = 0;
    for (float x : nrz) mean += x;
    EXPECT_NEAR(mean / static_cast<double>(nrz.size()), 0.05, 0.002);
}

// The bit-rate error changes the length (positive: faster, so shorter), and
// nothing goes past full scale.
TEST(SynthAudio, LengthFollowsTheBitRateAndStaysInFullScale) {
    const auto bits = runs(4800, 5);
    for (double ppm : {0.0, 500.0, -500.0}) {
        synth::AudioOptions o;
        o.ppm = ppm;
        o.sampleRate = 44100;
        o.snrDb = -6;
        o.level = 0.5;  // noise well past full scale at times
        const auto audio = synth::bitsToAudio(bits, o);
        const double expected = std::ceil(bits.size() * 44100.0 / (9600 * (1 + ppm * 1e-6)));
        EXPECT_EQ(static_cast<double>(audio.size()), expected) << ppm;
        for (float x : audio) ASSERT_LE(std::fabs(x), 1.0f);
    }
}

TEST(SynthAudio, FmDefaultsFollowTheBitRate) {
    synth::AudioOptions o;
    EXPECT_EQ(synth::fmDeviation(o), 3000);
    EXPECT_EQ(synth::fmIfBandwidth(o), 16000);
    o.bitRate = 4800;
    EXPECT_EQ(synth::fmDeviation(o), 1500);
    EXPECT_EQ(synth::fmIfBandwidth(o), 8000);
    o.deviationHz = 2500;
    o.ifBandwidthHz = 12500;
    EXPECT_EQ(synth::fmDeviation(o), 2500);
    EXPECT_EQ(synth::fmIfBandwidth(o), 12500);
}

// Raw output is little-endian signed 16-bit, clipped at full scale.
TEST(SynthAudio, RawSamplesAreLittleEndian16Bit) {
    const auto bytes = synth::toS16le({0.0f, 0.5f, -0.5f, 1.5f, -1.5f});
    ASSERT_EQ(bytes.size(), 10u);
    auto at = [&](int i) {
        return static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(1), 16384);
    EXPECT_EQ(at(2), -16384);
    EXPECT_EQ(at(3), 32767);
    EXPECT_EQ(at(4), -32767);
}
