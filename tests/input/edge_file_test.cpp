#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <vector>

#include "input/edge_file_source.h"
#include "input/edge_recorder.h"
#include "support/test_support.h"

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeWords(const std::string& path, const std::vector<EdgeSample>& words) {
    EdgeRecorder r(path);
    for (EdgeSample w : words) r.record(w);
}

std::vector<EdgeSample> drain() {
    std::vector<EdgeSample> out;
    EdgeSample s;
    while (ringPop(s)) out.push_back(s);
    return out;
}

std::vector<EdgeSample> replayAll(const std::string& path, std::uint64_t ticksPerPass) {
    EdgeFileSource src(path);
    std::vector<EdgeSample> out;
    while (!src.atEnd()) {
        src.pump(ticksPerPass);
        auto got = drain();
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

}  // namespace

class EdgeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ringWrite.store(0);
        ringRead = 0;
    }
    void TearDown() override {
        if (chdir("/") != 0) ADD_FAILURE();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir;
};

TEST_F(EdgeFileTest, RecordedWordsAreLittleEndianAndAppended) {
    writeWords("a.edges", {0x8001, 0x7FFF});
    writeWords("a.edges", {0x0102});
    EXPECT_EQ(readBytes("a.edges"), std::string("\x01\x80\xFF\x7F\x02\x01", 6));
}

TEST_F(EdgeFileTest, ReplayGivesBackTheRecordedWords) {
    std::vector<EdgeSample> words = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x8000 | 1000, 500, 0x1234};
    for (int i = 0; i < 20000; ++i) words.push_back(static_cast<EdgeSample>(i * 7919));
    writeWords("run.edges", words);
    EXPECT_EQ(replayAll("run.edges", 11932), words);  // 10 ms passes
    EXPECT_EQ(replayAll("run.edges", ~0ull), words);  // as fast as the ring allows
}

TEST_F(EdgeFileTest, PassesCoverTheirRecordedTimeExactly) {
    // A long interval spans passes and is pushed in the pass in which it ends.
    writeWords("t.edges", {100, 0x8000 | 32767, 50, 0, 0x8000 | 5});
    EdgeFileSource src("t.edges");
    std::vector<std::uint64_t> ticks;
    std::vector<std::vector<EdgeSample>> pushed;
    while (!src.atEnd()) {
        ticks.push_back(src.pump(10000));
        pushed.push_back(drain());
    }
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{10000, 10000, 10000, 2922}));
    EXPECT_EQ(pushed[0], std::vector<EdgeSample>{100});
    EXPECT_TRUE(pushed[1].empty());
    EXPECT_TRUE(pushed[2].empty());
    EXPECT_EQ(pushed[3], (std::vector<EdgeSample>{0x8000 | 32767, 50, 0, 0x8000 | 5}));
    EXPECT_EQ(std::accumulate(ticks.begin(), ticks.end(), 0ull), 100u + 32767 + 50 + 5);
    EXPECT_EQ(src.pump(10000), 0u);
    EXPECT_EQ(src.samplesPushed(), 5u);
}

TEST_F(EdgeFileTest, AFullRingIsNeverOverwritten) {
    std::vector<EdgeSample> words(9000, 3);
    writeWords("many.edges", words);
    EdgeFileSource src("many.edges");
    EXPECT_EQ(src.pump(~0ull), 8192u * 3);
    EXPECT_EQ(ringUnread(), 8192);
    EXPECT_EQ(src.pump(~0ull), 0u);  // nothing fits until the reader catches up
    EXPECT_FALSE(src.atEnd());
    drain();
    EXPECT_EQ(src.pump(~0ull), 808u * 3);
    EXPECT_TRUE(src.atEnd());
}

TEST_F(EdgeFileTest, AnOddTrailingByteIsNoSampleAndAnEmptyFileEndsAtOnce) {
    writeBytes("odd.edges", std::string("\x05\x80\x07", 3));
    EXPECT_EQ(replayAll("odd.edges", 1000), std::vector<EdgeSample>{0x8005});
    writeBytes("empty.edges", "");
    EdgeFileSource empty("empty.edges");
    EXPECT_EQ(empty.pump(1000), 0u);
    EXPECT_TRUE(empty.atEnd());
    EXPECT_TRUE(empty.error().empty());
}

TEST_F(EdgeFileTest, AMissingFileIsReportedNamingTheSetting) {
    EdgeFileSource src("absent.edges");
    EXPECT_TRUE(src.atEnd());
    EXPECT_EQ(src.pump(1000), 0u);
    EXPECT_NE(src.error().find("TRACKEDGES"), std::string::npos);
    EXPECT_NE(src.error().find("absent.edges"), std::string::npos);
    EdgeRecorder r(dir + "/no/such/dir/x.edges");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find("TRACKRECORD"), std::string::npos);
    r.record(1);  // harmless
}

TEST_F(EdgeFileTest, RecorderContentReachesTheFileOnFlush) {
    EdgeRecorder r("live.edges");
    r.record(0x8010);
    r.flush();
    EXPECT_EQ(readBytes("live.edges"), std::string("\x10\x80", 2));
    EXPECT_EQ(r.recorded(), 1u);
    EXPECT_TRUE(r.ok());
}

TEST_F(EdgeFileTest, ARecorderLeftOpenIsFlushedAtExit) {
    EXPECT_EXIT(
        {
            static EdgeRecorder* left = new EdgeRecorder("exit.edges");  // never destroyed
            left->record(0x1234);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readBytes("exit.edges"), std::string("\x34\x12", 2));
}

// A wall clock the test moves by hand.
std::chrono::steady_clock::time_point fakeNow;
std::chrono::steady_clock::time_point fakeClock() {
    return fakeNow;
}

TEST(ReplayPacer, FastReplayNeverWaitsRealTimeWaitsForTheRecordedTime) {
    using std::chrono::microseconds;
    ReplayPacer fast(false, fakeClock);
    fast.consumed(1193182ull * 3600);
    EXPECT_EQ(fast.delay().count(), 0);

    fakeNow = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    ReplayPacer live(true, fakeClock);
    live.consumed(1193182ull * 2);  // two seconds of recording, at once
    EXPECT_EQ(live.delay(), microseconds(2000000));
    fakeNow += std::chrono::milliseconds(500);
    EXPECT_EQ(live.delay(), microseconds(1500000));
    live.consumed(1193182 / 2);  // half a second more
    EXPECT_EQ(live.delay(), microseconds(2000000));
    fakeNow += std::chrono::seconds(3);  // the wall clock ran ahead: no wait
    EXPECT_EQ(live.delay(), microseconds(0));

    EXPECT_TRUE(realtimeReplayWanted("realtime"));
    EXPECT_TRUE(realtimeReplayWanted("RealTime"));
    EXPECT_FALSE(realtimeReplayWanted("fast"));
    EXPECT_FALSE(realtimeReplayWanted(nullptr));
}
