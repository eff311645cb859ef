#include "input/audio_slicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "input/audio_test_support.h"
#include "synth/audio.h"

namespace {

using audiotest::channelBits;
using audiotest::decode;
using audiotest::edgeTwin;

constexpr double kTimerHz = 1193182.0;

std::vector<EdgeSample> slice(const std::vector<float>& audio, int rate, int bitRate,
                              const AudioSlicer::Options& o = {}) {
    AudioSlicer s(rate, bitRate, o);
    std::vector<EdgeSample> edges;
    s.process(audio.data(), audio.size(), edges);
    return edges;
}

// Edge times in ticks from the start, with the level each sample carries.
struct Edge {
    double tick;
    int level;
};
std::vector<Edge> timeline(const std::vector<EdgeSample>& edges) {
    std::vector<Edge> out;
    double t = 0;
    for (EdgeSample e : edges) {
        t += e & 0x7FFF;
        out.push_back({t, e >> 15});
    }
    return out;
}

}  // namespace

struct RateCase {
    int sampleRate;
    int bitRate;
};

class SlicerTiming : public ::testing::TestWithParam<RateCase> {};

// Clean NRZ with runs of 1 to 6 bits: every change comes out once, at the right
// time to a small part of a sample, whatever the audio rate.
TEST_P(SlicerTiming, EdgesFallOnTheBitBoundaries) {
    const RateCase c = GetParam();
    std::mt19937 random(5);
    std::vector<std::uint8_t> bits;
    std::vector<double> boundaries;  // in bits
    int b = 0;
    while (bits.size() < 3000) {
        const int run = 1 + static_cast<int>(random() % 6);
        bits.insert(bits.end(), static_cast<std::size_t>(run), static_cast<std::uint8_t>(b));
        boundaries.push_back(static_cast<double>(bits.size()));
        b ^= 1;
    }
    synth::AudioOptions o;
    o.bitRate = c.bitRate;
    o.sampleRate = c.sampleRate;
    o.bt = 0;  // plain NRZ: the edges are exactly at the boundaries
    const auto edges = timeline(slice(synth::bitsToAudio(bits, o), c.sampleRate, c.bitRate));
    ASSERT_GE(edges.size(), boundaries.size() - 2);

    // Measured against the median offset (the ticks are whole), after the first
    // edges, in which the levels are being learnt.
    const double tickPerBit = kTimerHz / c.bitRate;
    const std::size_t settle = 60;
    std::vector<double> offsets;
    for (std::size_t i = settle; i + 1 < boundaries.size() && i < edges.size(); ++i)
        offsets.push_back(edges[i].tick - boundaries[i] * tickPerBit);
    std::vector<double> sorted(offsets);
    std::sort(sorted.begin(), sorted.end());
    const double delay = sorted[sorted.size() / 2];
    const double sampleTicks = kTimerHz / c.sampleRate;
    double worst = 0;
    for (double off : offsets) worst = std::max(worst, std::fabs(off - delay));
    for (std::size_t i = 0; i + 1 < boundaries.size() && i < edges.size(); ++i) {
        // The sample that closes a run of positive audio carries level 1.
        const int runBit = bits[static_cast<std::size_t>(boundaries[i]) - 1];
        EXPECT_EQ(edges[i].level, synth::edgeLevel(runBit, c.bitRate, false)) << i;
    }
    // Timed to a small part of a sample (a sample is 6 to 50 ticks here), and
    // the filter's delay taken off.
    EXPECT_LT(worst, std::max(2.5, 0.1 * sampleTicks));
    EXPECT_LT(std::fabs(delay), std::max(2.0, 0.1 * sampleTicks));
}

INSTANTIATE_TEST_SUITE_P(Rates, SlicerTiming,
                         ::testing::Values(RateCase{24000, 9600}, RateCase{44100, 9600},
                                           RateCase{48000, 9600}, RateCase{48000, 4800},
                                           RateCase{96000, 9600}, RateCase{192000, 4800}),
                         [](const ::testing::TestParamInfo<RateCase>& i) {
                             return std::to_string(i.param.sampleRate) + "Hz" +
                                    std::to_string(i.param.bitRate);
                         });

// Only the shape matters: the same audio at any level, as floats or as 16-bit
// samples, gives exactly the same edges.
TEST(AudioSlicer, OutputDoesNotDependOnTheLevel) {
    synth::AudioOptions o;
    o.snrDb = 12;
    o.level = 0.25;
    const auto audio = synth::bitsToAudio(channelBits(9600), o);
    const auto reference = slice(audio, 48000, 9600);
    ASSERT_GT(reference.size(), 1000u);
    for (float scale : {1.0f / 1024, 64.0f}) {
        std::vector<float> scaled(audio);
        for (float& x : scaled) x *= scale;
        EXPECT_EQ(slice(scaled, 48000, 9600), reference) << scale;
    }
    // 16-bit input: the same audio quantised, sliced directly and as floats.
    std::vector<std::int16_t> pcm(audio.size());
    std::vector<float> asFloat(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        pcm[i] = static_cast<std::int16_t>(std::lround(audio[i] * 32767));
        asFloat[i] = pcm[i] / 32768.0f;
    }
    AudioSlicer s(48000, 9600);
    std::vector<EdgeSample> fromPcm;
    s.process(pcm.data(), pcm.size(), fromPcm);
    EXPECT_EQ(fromPcm, slice(asFloat, 48000, 9600));
}

// Blocks of any size give the same edges as one call.
TEST(AudioSlicer, BlockSizesDoNotMatter) {
    synth::AudioOptions o;
    o.snrDb = 8;
    const auto audio = synth::bitsToAudio(channelBits(9600), o);
    const auto whole = slice(audio, 48000, 9600);
    AudioSlicer s(48000, 9600);
    std::vector<EdgeSample> pieces;
    std::mt19937 random(2);
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::min<std::size_t>(audio.size() - at, random() % 700);
        s.process(audio.data() + at, n, pieces);
        at += n;
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(s.samplesIn(), audio.size());
}

// A run longer than the 15-bit interval field wraps, as the timer would.
TEST(AudioSlicer, LongRunsWrapModulo32768) {
    const int rate = 48000;
    // Some bits to learn the levels by, then high for 2 s, low for 40000 ticks'
    // worth, and high again.
    std::vector<float> audio;
    for (int bit = 0; bit < 21; ++bit) audio.insert(audio.end(), 5, bit % 2 ? 0.5f : -0.5f);
    audio.insert(audio.end(), 96000, 0.5f);
    const int lowSamples = static_cast<int>(std::lround(40000.0 * rate / kTimerHz));
    audio.insert(audio.end(), static_cast<std::size_t>(lowSamples), -0.5f);
    audio.insert(audio.end(), 1000, 0.5f);
    // Runs this long are no control channel: keep the levels from going stale.
    AudioSlicer::Options o;
    o.staleBits = 1e6;
    const auto edges = slice(audio, rate, 9600, o);
    ASSERT_EQ(edges.size(), 23u);  // 20 in the first bits, then three
    const EdgeSample high = edges[21], low = edges[22];
    EXPECT_EQ(high >> 15, 1);
    // Within a sample: the levels have only just been learnt.
    const double sample = kTimerHz / rate;
    EXPECT_NEAR(high & 0x7FFF, std::fmod(2.0 * kTimerHz, 32768.0), sample);  // 2386364 ticks
    EXPECT_EQ(low >> 15, 0);
    EXPECT_NEAR(low & 0x7FFF, std::fmod(lowSamples * kTimerHz / rate, 32768.0), sample);  // ~40000
}

// A slow crossing with a wobble on it: the hysteresis makes one edge of it, timed
// where the signal really crosses the midline; without hysteresis it chatters.
TEST(AudioSlicer, HysteresisStopsChatterWithoutMovingTheEdge) {
    const int rate = 48000;
    std::vector<float> audio;
    for (int i = 0; i < 200; ++i) audio.push_back(1.0f);   // learn the levels
    for (int i = 0; i < 200; ++i) audio.push_back(-1.0f);  // both of them
    const int rampStart = static_cast<int>(audio.size());
    // A ramp from -1 to +1 over 200 samples, with a wobble of 1/20 of the swing.
    for (int i = 0; i <= 200; ++i)
        audio.push_back(static_cast<float>(-1.0 + i / 100.0 + 0.05 * std::sin(i * 1.3)));
    for (int i = 0; i < 2000; ++i) audio.push_back(1.0f);
    AudioSlicer::Options o;
    o.filterBits = 0.2;  // one tap: the wobble reaches the slicer as it is
    const auto edges = timeline(slice(audio, rate, 9600, o));
    ASSERT_EQ(edges.size(), 2u);  // the step down, then the ramp
    // The ramp crosses the midline in its middle, give or take the wobble's
    // own crossings (5 samples either way); the edge takes the last of them.
    const double expected = (rampStart + 100) * kTimerHz / rate;
    EXPECT_NEAR(edges[1].tick, expected, 7 * kTimerHz / rate);

    o.hysteresis = 0;
    EXPECT_GT(slice(audio, rate, 9600, o).size(), 3u);
}

// A float recording with damaged samples here and there: each counts as silence
// for that one sample, and the channel decodes as if they were not there.
struct DamagedCase {
    const char* name;
    float value;
};

class DamagedSamples : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSamples, CostNoMessage) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.snrDb = 20;
    auto audio = synth::bitsToAudio(bits, o);
    const auto twin = edgeTwin(bits, 9600);
    for (std::size_t at : {std::size_t{0}, audio.size() / 3, audio.size() / 2 + 7})
        audio[at] = GetParam().value;
    EXPECT_TRUE(audiotest::sameAfterStartUp(decode(slice(audio, 48000, 9600), 9600), twin));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DamagedSamples,
    ::testing::Values(DamagedCase{"NaN", std::numeric_limits<float>::quiet_NaN()},
                      DamagedCase{"PlusInfinity", std::numeric_limits<float>::infinity()},
                      DamagedCase{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
    [](const ::testing::TestParamInfo<DamagedCase>& i) { return std::string(i.param.name); });

// A receiver tuned off frequency: a DC offset as large as the signal itself,
// present from the start, and a jump of the DC in the middle (the receiver
// retuned). The threshold follows and only the frames at the jump are lost.
TEST(AudioSlicer, TracksDcOffsetAndItsJumps) {
    const auto bits = channelBits(9600);
    synth::AudioOptions o;
    o.level = 0.25;
    o.dc = 0.25;
    o.snrDb = 15;
    auto audio = synth::bitsToAudio(bits, o);
    const auto twin = edgeTwin(bits, 9600);
    EXPECT_TRUE(audiotest::sameAfterStartUp(decode(slice(audio, 48000, 9600), 9600), twin));

    const std::size_t half = audio.size() / 2;
    for (std::size_t i = half; i < audio.size(); ++i) audio[i] -= 0.4f;
    AudioSlicer s(48000, 9600);
    std::vector<EdgeSample> edges;
    s.process(audio.data(), audio.size(), edges);
    EXPECT_NEAR(s.threshold(), 0.25 - 0.4, 0.03);
    const auto got = decode(edges, 9600);
    // At most the two frames around the jump go wrong (4 messages).
    EXPECT_GE(audiotest::goodCount(got), audiotest::goodCount(twin) - 4);
}
