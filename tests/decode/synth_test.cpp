#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>

#include "support/test_support.h"
#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/messages.h"
#include "synth/scenario.h"

namespace {

std::uint32_t bits(std::uint32_t v, int high, int low) {
    return (v >> low) & ((1u << (high - low + 1)) - 1);
}

// The message forms in the order the dispatcher tries them.
int formOf(std::uint32_t v) {
    if (bits(v, 27, 27) == 0) return 1;      // group call
    if (bits(v, 27, 22) == 0x3C) return 2;   // patch
    if (bits(v, 27, 19) == 0x1FA) return 3;  // site
    if (bits(v, 27, 20) == 0xFC) return 4;   // ignored
    if (bits(v, 27, 22) == 0x3D) return 5;   // individual call
    if (bits(v, 27, 22) == 0x3B) return 6;   // channel update
    if (bits(v, 27, 25) == 6) return 7;      // affiliation
    return 8;
}

struct LayoutCase {
    const char* name;
    std::vector<std::uint32_t> messages;
    std::vector<std::uint32_t> expected;
    int form;
};

class MessageLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MessageLayout, EncodesTheFormTheDispatcherRecognises) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(c.messages, c.expected);
    for (std::uint32_t m : c.messages) {
        EXPECT_EQ(formOf(m), c.form) << std::hex << m;
        EXPECT_EQ(m & 0xF0000000u, 0u);
    }
}

using namespace synth;

INSTANTIATE_TEST_SUITE_P(
    Forms, MessageLayout,
    ::testing::Values(
        LayoutCase{"site", {siteMessage(5, 3)}, {0xFD03105}, 3},
        LayoutCase{"siteExtremes", {siteMessage(63, 31)}, {0xFD1F13F}, 3},
        LayoutCase{"singleSite", {singleChannelSiteMessage(5, 3)}, {0xFD030C5}, 3},
        LayoutCase{"networked", {networkedSiteMessage(7)}, {0xFD00007}, 3},
        // caller 300 = 0x12C: 0x01 in the first message, 0x2C in the second
        LayoutCase{"groupEmergency",
                   groupCallMessages(4, 0x123, 300, false, true),
                   {0x2084123, 0x2584123},
                   1},
        LayoutCase{"groupDigitalExtremes",
                   groupCallMessages(31, 0x7FF, 0x3FFF, true, true),
                   {0x7F9F7FF, 0x7FFF7FF},
                   1},
        LayoutCase{"individual", individualCallMessages(2, 100, 200), {0xF410064, 0xF4100C8}, 5},
        LayoutCase{
            "individualExtremes", individualCallMessages(31, 0x3FFF, 0), {0xF4FBFFF, 0xF4F8000}, 5},
        // as heard on a networked site: group 161 on LCN 3
        LayoutCase{"groupUpdate", {groupUpdateMessage(3, 0xA1, false, false)}, {0xEE180A1}, 6},
        LayoutCase{"groupUpdateFlags", {groupUpdateMessage(3, 0xA1, true, true)}, {0xED180A1}, 6},
        LayoutCase{"indivUpdate", {individualUpdateMessage(3, 0x1234, true, true)}, {0xED1D234}, 6},
        LayoutCase{"indivUpdatePlain",
                   {individualUpdateMessage(27, 0x3FFF, false, false)},
                   {0xEEDFFFF},
                   6},
        LayoutCase{"patch", {patchMessage(0x7FF, 0x001)}, {0xF3FF801}, 2},
        LayoutCase{"patchLow", {patchMessage(0x001, 0x7FF)}, {0xF000FFF}, 2},
        LayoutCase{"affiliation", {affiliationMessage(0x3FFF, 0x7FF)}, {0xDFFFFFF}, 7},
        LayoutCase{"leave", {affiliationMessage(0x0001, 0)}, {0xC000001}, 7},
        LayoutCase{"idle", {kIdleMessage}, {0xFC00000}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageFields, GroupCallCarriesWhatTheDispatcherExtracts) {
    const auto m = groupCallMessages(17, 0x5A5, 0x2ABC, true, false);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(bits(m[0], 27, 25), bits(m[1], 27, 25));
    EXPECT_EQ(bits(m[0], 24, 19) * 256 + bits(m[1], 24, 17), 0x2ABCu);
    EXPECT_EQ(bits(m[1], 16, 12), 17u);
    EXPECT_EQ(bits(m[1], 10, 0), 0x5A5u);
    EXPECT_EQ(bits(m[1], 26, 26), 1u);  // digital
    EXPECT_EQ(bits(m[1], 25, 25), 0u);  // not an emergency
}

TEST(Codeword, CarriesTheCheckBitsBelowTheMessage) {
    EXPECT_EQ(codeword(0x8000000), (0x8000000ull << 12) | 0x7D7);
    EXPECT_EQ(codeword(0xFFFFFFFF), codeword(0xFFFFFFF));  // only 28 bits count
}

// ---- scenario ----

TEST(Scenario, ReadsEveryEventFormWithCommentsRepeatsAndBothNumberStyles) {
    const char* text =
        "# a small system\n"
        "0 site 5 3 x3\n"
        "\n"
        "0.5 GROUP 4 0x123 300 emergency   ; an emergency\n"
        "0.5 individual 2 100 200\n"
        "0.2 groupupdate 4 291 digital emergency\n"
        "1 indivupdate 4 0x3FFF f2\n"
        "1 singlesite 1 2\n"
        "1 networked\n"
        "1 patch 0x700 0x101\n"
        "1 affiliation 1234 0\n"
        "1 raw abcdef1 x2\n"
        "2.5 idle\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario(text, s, error)) << error;
    ASSERT_EQ(s.events.size(), 10u);
    EXPECT_EQ(s.idleUntil, 2.5);
    EXPECT_EQ(s.events[0].repeat, 3u);
    EXPECT_EQ(s.events[0].messages, std::vector<std::uint32_t>{siteMessage(5, 3)});
    // Ordered by time; equal times keep the file order.
    EXPECT_EQ(s.events[1].line, 6);
    EXPECT_EQ(s.events[1].messages,
              std::vector<std::uint32_t>{groupUpdateMessage(4, 291, true, true)});
    EXPECT_EQ(s.events[2].messages, groupCallMessages(4, 0x123, 300, false, true));
    EXPECT_EQ(s.events[3].messages, individualCallMessages(2, 100, 200));
    EXPECT_EQ(s.events[4].messages,
              std::vector<std::uint32_t>{individualUpdateMessage(4, 0x3FFF, false, true)});
    EXPECT_EQ(s.events[5].messages, std::vector<std::uint32_t>{singleChannelSiteMessage(1, 2)});
    EXPECT_EQ(s.events[6].messages, std::vector<std::uint32_t>{networkedSiteMessage(0)});
    EXPECT_EQ(s.events[7].messages, std::vector<std::uint32_t>{patchMessage(0x700, 0x101)});
    EXPECT_EQ(s.events[8].messages, std::vector<std::uint32_t>{affiliationMessage(1234, 0)});
    EXPECT_EQ(s.events[9].messages, std::vector<std::uint32_t>{0xABCDEF1});
    EXPECT_EQ(s.events[9].repeat, 2u);
}

struct BadLine {
    const char* text;
    const char* error;
};

class ScenarioErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScenarioErrors, NameTheLineAndTheFault) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(parseScenario(GetParam().text, s, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScenarioErrors,
    ::testing::Values(
        BadLine{"0 site 1 2\n# note\n\n1 bogus\n", "line 4: unknown event 'bogus'"},
        BadLine{"soon site 1 2\n", "line 1: bad time 'soon' (seconds, 0 or more)"},
        BadLine{"-1 idle\n", "line 1: bad time '-1' (seconds, 0 or more)"},
        BadLine{"nan idle\n", "line 1: bad time 'nan' (seconds, 0 or more)"},
        BadLine{"3\n", "line 1: missing event"},
        BadLine{"0 site 64 1\n", "line 1: bad site '64' (0 to 63)"},
        BadLine{"0 site 1\n", "line 1: missing LCN"},
        BadLine{"0 site 1 2 3\n", "line 1: unexpected '3'"},
        BadLine{"0 group 1 2048 5\n", "line 1: bad group '2048' (0 to 2047)"},
        BadLine{"0 group 1 2 3 loud\n", "line 1: unexpected 'loud'"},
        BadLine{"0 individual 1 2 16384\n", "line 1: bad callee '16384' (0 to 16383)"},
        BadLine{"0 group -1 2 3\n", "line 1: bad LCN '-1' (0 to 31)"},
        BadLine{"0 patch 0x 1\n", "line 1: bad patch '0x' (0 to 2047)"},
        BadLine{"0 raw 10000000\n", "line 1: bad message '10000000' (up to 7 hexadecimal digits)"},
        BadLine{"0 raw\n", "line 1: missing message"},
        BadLine{"0 site 1 2 x0\n", "line 1: bad repeat 'x0' (x1 to x100000)"},
        BadLine{"0 idle now\n", "line 1: unexpected 'now'"}),
    [](const ::testing::TestParamInfo<BadLine>& i) { return caseName(i.param.error); });

// ---- frames ----

Scenario parse(const char* text) {
    Scenario s;
    std::string error;
    EXPECT_TRUE(parseScenario(text, s, error)) << error;
    return s;
}

const FramePair kIdle{kIdleMessage, kIdleMessage};

bool operator==(const FramePair& a, const FramePair& b) {
    return a.first == b.first && a.second == b.second;
}

TEST(Schedule, PacksDueMessagesTwoPerFrameAndEndsWithTwoIdleFrames) {
    auto frames = scheduleFrames(parse("0 raw 1\n0 raw 2\n0 raw 3\n"), 9600);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[0] == (FramePair{1, 2}));
    EXPECT_TRUE(frames[1] == (FramePair{3, kIdleMessage}));
    EXPECT_TRUE(frames[2] == kIdle);
    EXPECT_TRUE(frames[3] == kIdle);
    EXPECT_EQ(scheduleFrames(Scenario{}, 9600).size(), 2u);
}

TEST(Schedule, RepeatsGoOutBackToBackKeepingPairsTogether) {
    auto frames = scheduleFrames(parse("0 raw 7\n0 group 1 2 3 x3\n"), 9600);
    const auto g = groupCallMessages(1, 2, 3, false, false);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_TRUE(frames[0] == (FramePair{7, g[0]}));
    EXPECT_TRUE(frames[1] == (FramePair{g[1], g[0]}));
    EXPECT_TRUE(frames[2] == (FramePair{g[1], g[0]}));
    EXPECT_TRUE(frames[3] == (FramePair{g[1], kIdleMessage}));
}

struct TimeCase {
    const char* text;
    int bitRate;
    std::size_t firstBusyFrame;
    std::size_t frames;
};

class ScheduleTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ScheduleTimes, AnEventWaitsForTheFirstFrameStartingAtOrAfterItsTime) {
    auto frames = scheduleFrames(parse(GetParam().text), GetParam().bitRate);
    EXPECT_EQ(frames.size(), GetParam().frames);
    std::size_t busy = 0;
    while (busy < frames.size() && frames[busy] == kIdle) ++busy;
    EXPECT_EQ(busy, GetParam().firstBusyFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ScheduleTimes,
    ::testing::Values(TimeCase{"1.0 raw 5\n", 9600, 34, 37},  // 33 frames are 0.99 s
                      TimeCase{"0.03 raw 5\n", 9600, 1, 4},   // exactly the start of frame 1
                      TimeCase{"1.0 raw 5\n", 4800, 17, 20},  // 0.06 s a frame
                      TimeCase{"0 raw 5\n2.0 idle\n", 9600, 0, 67 + 2},
                      TimeCase{"0 idle\n", 9600, 2, 2}),
    [](const ::testing::TestParamInfo<TimeCase>& i) {
        return caseName(i.param.text) + "Rate" + std::to_string(i.param.bitRate);
    });

TEST(Frames, SyncThenThreeCopiesOfEachCodewordWithTheMiddleOneInverted) {
    const std::uint32_t a = 0x1234567, b = 0xFEDCBA9;
    auto f = frameBits({{a, b}});
    ASSERT_EQ(f.size(), 288u);
    std::uint64_t sync = 0;
    for (int i = 0; i < 48; ++i) sync = (sync << 1) | f[i];
    EXPECT_EQ(sync, 0x555557125555ull);
    for (int m = 0; m < 2; ++m)
        for (int copy = 0; copy < 3; ++copy) {
            std::uint64_t w = 0;
            for (int i = 0; i < 40; ++i) w = (w << 1) | f[48 + m * 120 + copy * 40 + i];
            if (copy == 1) w ^= 0xFFFFFFFFFFull;
            EXPECT_EQ(w, codeword(m ? b : a)) << m << " " << copy;
        }
}

// ---- edges ----

std::int64_t total(const std::vector<EdgeSample>& s) {
    std::int64_t t = 0;
    for (EdgeSample e : s) t += e & 0x7FFF;
    return t;
}

TEST(Edges, OneSamplePerRunCarryingTheRunsLevelAndLength) {
    const std::vector<std::uint8_t> b = {1, 1, 0, 1, 1, 1, 0, 0};
    EdgeOptions o;
    auto s = bitsToEdges(b, o);
    ASSERT_EQ(s.size(), 4u);
    const double bit = kTimerHz / 9600;
    const int levels[] = {1, 0, 1, 0};
    const int ends[] = {2, 3, 6, 8};
    std::int64_t t = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i] >> 15, levels[i]);
        t += s[i] & 0x7FFF;
        EXPECT_EQ(t, static_cast<std::int64_t>(std::floor(ends[i] * bit)));
    }
}

struct LevelCase {
    int bitRate;
    bool invert;
    int levelOfOne;
};

class EdgeLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EdgeLevels, InvertedAt4800AndByTheOption) {
    EdgeOptions o;
    o.bitRate = GetParam().bitRate;
    o.invert = GetParam().invert;
    EXPECT_EQ(edgeLevel(1, o.bitRate, o.invert), GetParam().levelOfOne);
    auto s = bitsToEdges({1, 0}, o);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0] >> 15, GetParam().levelOfOne);
    EXPECT_EQ(s[1] >> 15, 1 - GetParam().levelOfOne);
}

INSTANTIATE_TEST_SUITE_P(Options, EdgeLevels,
                         ::testing::Values(LevelCase{9600, false, 1}, LevelCase{9600, true, 0},
                                           LevelCase{4800, false, 0}, LevelCase{4800, true, 1}),
                         [](const ::testing::TestParamInfo<LevelCase>& i) {
                             return "Rate" + std::to_string(i.param.bitRate) +
                                    (i.param.invert ? "Inverted" : "Plain");
                         });

TEST(Edges, BitRateErrorScalesTheDuration) {
    std::vector<std::uint8_t> b(100000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = (i / 3) & 1;
    EdgeOptions o;
    const double plain = static_cast<double>(total(bitsToEdges(b, o)));
    o.ppm = 500;
    const double fast = static_cast<double>(total(bitsToEdges(b, o)));
    EXPECT_NEAR(plain / fast, 1.0005, 2e-6);
    o.bitRate = 4800;
    o.ppm = 0;
    EXPECT_NEAR(static_cast<double>(total(bitsToEdges(b, o))) / plain, 2.0, 1e-6);
}

TEST(Edges, JitterMovesSingleEdgesBySeedWithoutDrift) {
    std::vector<std::uint8_t> b(20000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = i & 1;
    EdgeOptions o;
    const auto clean = bitsToEdges(b, o);
    o.jitterTicks = 20;
    o.seed = 5;
    const auto a = bitsToEdges(b, o);
    EXPECT_EQ(a, bitsToEdges(b, o));  // the same seed, the same edges
    o.seed = 6;
    EXPECT_NE(a, bitsToEdges(b, o));
    ASSERT_EQ(a.size(), clean.size());
    double sum = 0, sq = 0;
    std::int64_t ta = 0, tc = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ta += a[i] & 0x7FFF;
        tc += clean[i] & 0x7FFF;
        const double d = static_cast<double>(ta - tc);
        sum += d;
        sq += d * d;
    }
    const double n = static_cast<double>(a.size());
    EXPECT_NEAR(sum / n, 0.0, 1.0);
    EXPECT_NEAR(std::sqrt(sq / n), 20.0, 1.0);
}

TEST(Edges, WrittenAsLittleEndianWords) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writeEdges(f, {0x8001, 0x1234}));
    std::rewind(f);
    unsigned char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0x80);
    EXPECT_EQ(buf[2], 0x34);
    EXPECT_EQ(buf[3], 0x12);
    std::fclose(f);
}

}  // namespace
