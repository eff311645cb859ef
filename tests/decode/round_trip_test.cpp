// Random messages through the synthesizer and the decoder come back as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "decode/decode_feed.h"
#include "startup/settings.h"
#include "support/test_support.h"
#include "synth/frames.h"
#include "synth/messages.h"
#include "synth/scenario.h"

namespace {

struct Channel {
    int bitRate;
    bool invert;
    double jitter;
    double ppm;
    std::uint64_t seed;
};

std::string describe(const Channel& c) {
    std::ostringstream s;
    s << c.bitRate << (c.invert ? "_inverted" : "_normal") << "_jitter" << c.jitter << "_ppm"
      << (c.ppm < 0 ? "minus" : "") << std::abs(c.ppm) << "_seed" << c.seed;
    return s.str();
}

// Every message of every frame in order, as a decoder hands them on after its
// start-up: all but the last frame and message 2 of the frame before it.
std::vector<std::uint32_t> expectedOrder(const std::vector<synth::FramePair>& frames) {
    std::vector<std::uint32_t> v;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        v.push_back(frames[i].first);
        if (i + 2 < frames.size()) v.push_back(frames[i].second);
    }
    return v;
}

class RoundTrip : public ::testing::TestWithParam<Channel> {
  protected:
    void TearDown() override { slicerInvert = 0; }
};

TEST_P(RoundTrip, RandomMessagesComeBackIdentical) {
    const Channel& c = GetParam();
    std::mt19937 rng(static_cast<std::uint32_t>(c.seed));
    std::string text;
    for (int i = 0; i < 400; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%.3f raw %07X\n", i * 0.01,
                      static_cast<unsigned>(rng() & 0xFFFFFFF));
        text += line;
    }
    synth::Scenario scenario;
    std::string error;
    ASSERT_TRUE(synth::parseScenario(text, scenario, error)) << error;
    const auto frames = synth::scheduleFrames(scenario, c.bitRate);
    synth::EdgeOptions o;
    o.bitRate = c.bitRate;
    o.invert = c.invert;
    o.jitterTicks = c.jitter;
    o.ppm = c.ppm;
    o.seed = c.seed;
    const auto edges = synth::bitsToEdges(synth::frameBits(frames), o);

    slicerInvert = c.invert ? 1 : 0;
    FrameDecoder d(c.bitRate);
    MessageRecorder rec;
    rec.attach(d);
    feedEdges(d, edges);

    const auto expected = expectedOrder(frames);
    ASSERT_EQ(rec.messages.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& m = rec.messages[i];
        if (m.value != expected[i] || m.bad) ++wrong;
        EXPECT_EQ(m.value, expected[i]) << "message " << i;
        EXPECT_FALSE(m.bad) << "message " << i;
        if (wrong > 5) break;
    }
    EXPECT_EQ(d.framesDecoded(), frames.size());
    EXPECT_EQ(d.polarityFlips(), 0u);
    EXPECT_EQ(d.frameSync, 1);
}

// At 9600 bit/s half a bit is 62 ticks, and the decoder's assumed tick is
// 807 ppm longer than the timer's, which a slow channel adds to: up to 15
// ticks of jitter leave every edge well inside the margin.
INSTANTIATE_TEST_SUITE_P(
    Channels, RoundTrip,
    ::testing::Values(Channel{9600, false, 0, 0, 1}, Channel{9600, true, 0, 0, 2},
                      Channel{4800, false, 0, 0, 3}, Channel{4800, true, 0, 0, 4},
                      Channel{9600, false, 15, 500, 5}, Channel{9600, true, 15, -500, 6},
                      Channel{9600, false, 15, -500, 7}, Channel{9600, true, 15, 500, 8},
                      Channel{4800, false, 20, 500, 9}, Channel{4800, true, 20, -500, 10},
                      Channel{4800, false, 20, -500, 11}, Channel{4800, true, 20, 500, 12},
                      Channel{9600, false, 10, 250, 13}, Channel{4800, false, 10, -250, 14}),
    [](const auto& info) { return describe(info.param); });

// Jitter of 20 ticks (a sixth of a bit) at 9600 bit/s puts some edges past
// the half-bit margin now and then. The vote repairs most of them; what it
// cannot repair must arrive flagged bad, never as a wrong good message.
class RoughChannel : public ::testing::TestWithParam<double> {};

TEST_P(RoughChannel, AtMostOneInTwoHundredIsLostAndNoneIsWrong) {
    std::mt19937 rng(99);
    std::vector<synth::FramePair> frames;
    std::vector<std::uint32_t> sent;
    for (int i = 0; i < 3000; ++i) {
        const std::uint32_t a = rng() & 0xFFFFFFF, b = rng() & 0xFFFFFFF;
        frames.push_back({a, b});
        sent.push_back(frames.back().first);
        sent.push_back(frames.back().second);
    }
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    sent.push_back(synth::kIdleMessage);
    std::sort(sent.begin(), sent.end());
    synth::EdgeOptions o;
    o.jitterTicks = 20;
    o.ppm = GetParam();
    o.seed = 3;
    slicerInvert = 0;
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    feedEdges(d, synth::bitsToEdges(synth::frameBits(frames), o));
    std::size_t good = 0;
    for (std::size_t i = 3; i < rec.messages.size(); ++i) {
        if (rec.messages[i].bad) continue;
        ++good;
        EXPECT_TRUE(std::binary_search(sent.begin(), sent.end(), rec.messages[i].value))
            << std::hex << rec.messages[i].value;
    }
    EXPECT_GE(good, sent.size() - sent.size() / 200);
}

INSTANTIATE_TEST_SUITE_P(BitRateErrors, RoughChannel, ::testing::Values(500.0, 0.0, -500.0),
                         [](const ::testing::TestParamInfo<double>& i) {
                             const int ppm = static_cast<int>(i.param);
                             return ppm == 0 ? std::string("Exact")
                                             : (ppm > 0 ? "Fast" : "Slow") +
                                                   std::to_string(ppm > 0 ? ppm : -ppm) + "Ppm";
                         });

TEST(RoundTripPolarity, AnInvertedChannelIsPutRightByItself) {
    std::vector<synth::FramePair> frames;
    for (std::uint32_t i = 0; i < 40; ++i) frames.push_back({0x0100000 + i, 0x0200000 + i});
    synth::EdgeOptions o;
    o.invert = true;
    o.jitterTicks = 10;
    slicerInvert = 0;
    FrameDecoder d(9600);
    MessageRecorder rec;
    rec.attach(d);
    feedEdges(d, synth::bitsToEdges(synth::frameBits(frames), o));
    EXPECT_EQ(slicerInvert, 1);
    EXPECT_EQ(d.polarityFlips(), 1u);
    // The 13th sync flips; the 14th is the first read the right way up, the 15th
    // brings frame 13.
    ASSERT_GE(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].value, 0x010000Du);
    EXPECT_FALSE(rec.messages[0].bad);
    EXPECT_EQ(rec.messages.back().value, 0x0100000u + 38);
    slicerInvert = 0;
}

}  // namespace
