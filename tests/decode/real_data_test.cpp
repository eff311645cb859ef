// Codewords and frames heard on air at real EDACS sites, kept outside the
// repository; these tests skip when the folder is absent. CALLHOUND_REALDATA
// names another place for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "decode/decode_feed.h"
#include "startup/settings.h"
#include "synth/frames.h"
#include "synth/messages.h"

namespace {

std::string realDataDir() {
    if (const char* env = std::getenv("CALLHOUND_REALDATA")) return env;
    return CALLHOUND_SOURCE_DIR "/../shared/realdata";
}

bool readLines(const std::string& name, std::vector<std::vector<std::string>>& rows) {
    std::ifstream in(realDataDir() + "/" + name);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        rows.push_back(fields);
    }
    return true;
}

std::vector<std::uint8_t> toBits(std::uint64_t v, int n) {
    std::vector<std::uint8_t> b;
    for (int i = n - 1; i >= 0; --i) b.push_back((v >> i) & 1);
    return b;
}

class RealData : public ::testing::Test {
  protected:
    void SetUp() override { slicerInvert = 0; }
};

TEST_F(RealData, EveryCodewordPassesOrFailsTheCheckAsListed) {
    std::vector<std::vector<std::string>> rows;
    if (!readLines("codewords_40bit.tsv", rows)) GTEST_SKIP() << "no real data here";
    ASSERT_GT(rows.size(), 1u);
    ASSERT_EQ(rows[0][2], "codeword40");
    int checked = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& f = rows[r];
        ASSERT_GE(f.size(), 5u);
        const std::uint64_t word = std::stoull(f[2], nullptr, 16);
        const bool pass = f[4] == "PASS";
        ASSERT_TRUE(pass || f[4] == "FAIL") << f[4];
        const auto value = static_cast<std::uint32_t>(word >> 12);
        const auto check = static_cast<std::uint16_t>(word & 0xFFF);
        EXPECT_EQ(FrameDecoder::checkBits(value) == check, pass) << f[2];
        EXPECT_EQ(synth::checkBits(value) == check, pass) << f[2];

        // The same word sent three times in a frame, as received.
        std::vector<std::uint8_t> bits = toBits(synth::kFrameSync, 48);
        for (int copy = 0; copy < 6; ++copy) {
            auto c = toBits(word ^ (copy % 3 == 1 ? 0xFFFFFFFFFFull : 0), 40);
            bits.insert(bits.end(), c.begin(), c.end());
        }
        const auto idle = synth::frameBits({{synth::kIdleMessage, synth::kIdleMessage}});
        for (int i = 0; i < 2; ++i) bits.insert(bits.end(), idle.begin(), idle.end());
        FrameDecoder d(9600);
        MessageRecorder rec;
        rec.attach(d);
        BitFeeder(d, 9600, &rec).feed(bits);
        ASSERT_GE(rec.messages.size(), 2u);
        for (int i : {0, 1}) {
            EXPECT_EQ(rec.messages[i].value, value) << f[2];
            EXPECT_EQ(rec.messages[i].bad, !pass) << f[2];
        }
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

// The frames as voted by the decoder: keyed site 243, so the top eight bits
// carry the site key; the one marked misaligned by its recorder fails.
const std::map<std::string, std::vector<const char*>> kExpected = {
    {"understanding_frames.8003d3a SR_0..SR_4 dump (IDLE, site 243)", {"5C07EEB G", "C3CC1C1 G"}},
    {"understanding_frames.8003d3a.txt lines 38-43", {"5C07EEB G", "C3CC1C1 G"}},
    {"understanding_frames.8003d3a.txt lines 54-59", {"B840366 G", "BA40B12 G"}},
    {"understanding_frames.8003d3a.txt lines 96-102", {"B870463 G", "BA304E8 G"}},
    {"understanding_frames.8003d3a.txt lines 107-113", {"5D07133 G", "5D07133 G"}},
    {"understanding_frames.41be745.txt lines 37-42", {"5C07EEB G", "C3CC1C1 G"}},
    {"understanding_frames.41be745.txt lines 54-59", {"B870463 G", "BA10C73 B"}},
    {"understanding_frames.41be745.txt lines 73-78", {"B840366 G", "BA40B12 G"}},
    {"readme_example_output.486998f.L184-225.txt lines 10-15", {"B895611 G", "BA42671 G"}},
    {"readme_example_output.486998f.L184-225.txt lines 22-27", {"B895611 G", "BA42671 G"}},
    {"readme_example_output.486998f.L184-225.txt lines 31-36", {"5D07133 G", "5D07133 G"}},
};

std::string text(const MessageRecorder::Entry& m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%07X %c", static_cast<unsigned>(m.value), m.bad ? 'B' : 'G');
    return buf;
}

TEST_F(RealData, OnAirFramesBackToBackDecodeToTheirMessages) {
    std::vector<std::vector<std::string>> rows;
    if (!readLines("ledacs-esk/frames_rebuilt_288bit.txt", rows)) GTEST_SKIP() << "no real data";
    ASSERT_EQ(rows.size(), kExpected.size());
    std::vector<std::uint8_t> bits;
    std::vector<std::string> expected;
    for (const auto& f : rows) {
        ASSERT_EQ(f.size(), 2u);
        ASSERT_EQ(f[1].size(), 288u) << f[0];
        for (char c : f[1]) bits.push_back(c == '1' ? 1 : 0);
        auto e = kExpected.find(f[0]);
        ASSERT_NE(e, kExpected.end()) << f[0];
        expected.insert(expected.end(), e->second.begin(), e->second.end());
    }
    const auto idle = synth::frameBits({{synth::kIdleMessage, synth::kIdleMessage}});
    for (int i = 0; i < 2; ++i) bits.insert(bits.end(), idle.begin(), idle.end());

    for (int bitRate : {9600, 4800}) {
        synth::EdgeOptions o;
        o.bitRate = bitRate;
        o.jitterTicks = 8;
        FrameDecoder d(bitRate);
        MessageRecorder rec;
        rec.attach(d);
        feedEdges(d, synth::bitsToEdges(bits, o));
        ASSERT_EQ(rec.messages.size(), expected.size() + 1) << bitRate;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(text(rec.messages[i]), expected[i]) << bitRate << " message " << i;
    }
}

TEST_F(RealData, SynthesizedIdleFrameIsTheFrameHeardOnAir) {
    std::vector<std::vector<std::string>> rows;
    if (!readLines("ledacs-esk/frames_rebuilt_288bit.txt", rows)) GTEST_SKIP() << "no real data";
    ASSERT_FALSE(rows.empty());
    // The first frame is a whole shift-register dump, sync included.
    ASSERT_NE(rows[0][0].find("SR_0"), std::string::npos);
    std::string made;
    for (std::uint8_t b : synth::frameBits({{0x5C07EEB, 0xC3CC1C1}})) made += b ? '1' : '0';
    EXPECT_EQ(made, rows[0][1]);
}

}  // namespace
