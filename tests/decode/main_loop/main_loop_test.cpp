#include "app/main_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "app/main_loop_parts.h"
#include "decode/dispatcher.h"
#include "decode/frame_decoder.h"
#include "loop_fakes.h"
#include "loop_fixture.h"
#include "output/message_log.h"
#include "recording_sink.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/messages.h"
#include "trunk/channel_record.h"
#include "trunk/fact_applier.h"
#include "trunk/trunk_sys.h"
#include "ui/decoder_status.h"

namespace {

std::string readFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Edges of frames carrying these messages (two a frame), then two idle frames
// whose syncs let the last messages out.
std::vector<EdgeSample> channelEdges(const std::vector<std::uint32_t>& messages) {
    std::vector<synth::FramePair> frames;
    for (std::size_t i = 0; i < messages.size(); i += 2)
        frames.push_back(
            {messages[i], i + 1 < messages.size() ? messages[i + 1] : synth::kIdleMessage});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    frames.push_back({synth::kIdleMessage, synth::kIdleMessage});
    return synth::bitsToEdges(synth::frameBits(frames), synth::EdgeOptions{});
}

// What the decoder on its own hands on for these samples, in the log's form.
std::string decodedLines(const std::vector<EdgeSample>& samples) {
    std::string out;
    FrameDecoder d(9600);
    d.setSink([](ControlMessage& m,
                 void* text) { *static_cast<std::string*>(text) += messageLogLine(m) + "\n"; },
              &out);
    for (EdgeSample s : samples) d.processSample(s);
    return out;
}

class MainLoop : public LoopFixture {
  protected:
    void SetUp() override {
        LoopFixture::SetUp();
        sink_ = RecordingSink{};
        factSink = &sink_;
    }

    MemorySource* replay(std::vector<EdgeSample> samples) {
        auto src = std::make_unique<MemorySource>(std::move(samples));
        MemorySource* raw = src.get();
        mainLoopSetup(std::move(src));
        return raw;
    }
    void runToEnd() {
        for (int guard = 0; !sourceFinished() && guard < 1000000; ++guard) pass();
        ASSERT_TRUE(sourceFinished());
    }
    // One pass, noting the time of the status refresh if it ran one: the refresh
    // clears the channel sighting counts, and no LCN reaches the last of them.
    void pass() {
        if (trunkSys) trunkSys->channelSightings[1023] = 1;
        mainLoopPass();
        if (trunkSys && trunkSys->channelSightings[1023] == 0) refreshTimes.push_back(now);
    }
    RecordingSink sink_;
    std::vector<Seconds> refreshTimes;
};

}  // namespace

TEST_F(MainLoop, SetUpAndTheFirstPass) {
    mainLoopSetup(nullptr);
    ASSERT_NE(trunkSys, nullptr);
    EXPECT_EQ(trunkSys->systemId, 0x1234);
    EXPECT_NE(frequencyPlan, nullptr);
    EXPECT_EQ(mainMenuDraws, 1);
    pass();
    EXPECT_EQ(screenText(1, 1, 7), "Flavor:");
    EXPECT_EQ(screenText(1, 53, 14), "Status: Please");
    EXPECT_EQ(screenText(2, 19, 8), "????????");
    EXPECT_EQ(refreshTimes.size(), 1u);
    EXPECT_EQ(passCount, 1u);
}

TEST_F(MainLoop, StopsWithoutAScannerOrWithoutEnoughRows) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            scanner = nullptr;
            mainLoopSetup(nullptr);
        },
        ::testing::ExitedWithCode(1), "Could not create scanner object!");
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            screenRows = 25;
            mainLoopSetup(nullptr);
        },
        ::testing::ExitedWithCode(1), "need 43 row mode!");
}

// A terminal too small says how big it is and how to get 43 rows of 80.
TEST_F(MainLoop, ATerminalTooSmallSaysItsSizeAndWhatToDo) {
    class SizedRenderer : public NullRenderer {
      public:
        SizedRenderer(int rows, int columns) : rows_(rows), columns_(columns) {}
        bool terminalSize(int& rows, int& columns) const override {
            rows = rows_;
            columns = columns_;
            return true;
        }

      private:
        int rows_, columns_;
    };
    const struct {
        int rows, columns;
        const char* says;
    } cases[] = {
        {24, 100,
         "need 43 row mode!.*The terminal has 24 rows of 100 columns; callhound needs 43 "
         "rows of 80.*resize-window -x 80 -y 43.*TRACKSCREEN=NONE"},
        {43, 72, "need 80 column mode!.*The terminal has 43 rows of 72 columns"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                std::freopen("/dev/null", "r", stdin);
                setRenderer(std::make_unique<SizedRenderer>(c.rows, c.columns));
                screenRows = static_cast<std::uint16_t>(c.rows);
                mainLoopSetup(nullptr);
            },
            ::testing::ExitedWithCode(1), c.says);
    }
}

TEST_F(MainLoop, AReplayPassesAtMostTenMillisecondsAndRefreshesEveryFiveSeconds) {
    MemorySource* src = replay(steadyEdges(12.0));
    pass();
    trunkSys->channelSightings[3] = 5;
    runToEnd();
    EXPECT_EQ(refreshTimes, (std::vector<Seconds>{1000, 1005, 1010}));
    EXPECT_EQ(trunkSys->channelSightings[3], 0);
    EXPECT_EQ(src->largestRequest, kReplayPassTicks);
    EXPECT_GE(passCount, 1200u);  // 12 s in passes of at most 10 ms
    mainLoopPass();               // now is read at the start of a pass
    EXPECT_EQ(now, 1000 + static_cast<Seconds>(replayTicks() / kTimerHz));
    EXPECT_GE(now, 1011);
}

TEST_F(MainLoop, AClockSetBackRefreshesAtOnce) {
    mainLoopSetup(nullptr);
    pass();
    ASSERT_EQ(refreshTimes.size(), 1u);
    // The last refresh now lies an hour ahead of the clock.
    lastStatusRefresh = now + 3600;
    pass();
    ASSERT_EQ(refreshTimes.size(), 2u);
    EXPECT_EQ(lastStatusRefresh, now);
    pass();
    EXPECT_EQ(refreshTimes.size(), 2u);
}

TEST_F(MainLoop, RealtimeReplayKeepsToTheWallClock) {
    settings.replayRealtime = true;
    auto start = std::chrono::steady_clock::now();
    replay(steadyEdges(5.0));
    for (int i = 0; i < 20; ++i) mainLoopPass();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ahead of the wall clock by one pass at most.
    EXPECT_LE(replayTicks(), wall * kTimerHz + kReplayPassTicks);
    EXPECT_FALSE(sourceFinished());
}

TEST_F(MainLoop, MessageLogAndRecordingMatchTheDecoder) {
    // Three site words, as a standard site is decided by.
    std::vector<std::uint32_t> messages = {synth::siteMessage(0x15, 1), synth::siteMessage(0x15, 1),
                                           synth::siteMessage(0x15, 1),
                                           synth::affiliationMessage(0x123, 0x45)};
    for (std::uint32_t m : synth::groupCallMessages(3, 0x200, 0x1234, false, false))
        messages.push_back(m);
    for (int i = 0; i < 9; ++i) messages.push_back(synth::kIdleMessage);
    std::vector<EdgeSample> samples = channelEdges(messages);
    settings.msgLogFileName = "msg.log";
    settings.recordFileName = "rec.edges";
    replay(samples);
    runToEnd();
    closeLoopFiles();
    std::string log = readFile("msg.log");
    EXPECT_EQ(log, decodedLines(samples));
    EXPECT_NE(log.find("FC00000 G\n"), std::string::npos);
    EXPECT_GE(goodMessages, messages.size());
    // The first sync decodes whatever came before it.
    EXPECT_LE(badMessages, 1u);
    // The facts were stated in order.
    std::vector<std::string> calls = sink_.events();
    ASSERT_GE(calls.size(), 8u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[2 * i], "controlChannel(1)");
        EXPECT_EQ(calls[2 * i + 1], "siteId(21)");
    }
    EXPECT_EQ(calls[6], "affiliation(0x123,0x45)");
    EXPECT_EQ(calls[7], "groupGrant(3,0x200,0x1234,d0,e0)");

    std::string rec = readFile("rec.edges");
    ASSERT_EQ(rec.size(), samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto word = static_cast<EdgeSample>(static_cast<unsigned char>(rec[2 * i]) |
                                            static_cast<unsigned char>(rec[2 * i + 1]) << 8);
        ASSERT_EQ(word, samples[i]) << i;
    }
}

TEST_F(MainLoop, KeysPlayAtTheirTimesAndTheCursorStaysWhereTheKeyLeftIt) {
    std::ofstream("keys.txt") << "1 a\n3 Up\n3 b\n";
    settings.keysFileName = "keys.txt";
    replay(steadyEdges(6.0));
    runToEnd();
    ASSERT_EQ(handledKeys.size(), 3u);
    EXPECT_EQ(handledKeys[0].code, 'a');
    EXPECT_EQ(handledKeys[0].at, 1001);
    EXPECT_EQ(handledKeys[1].code, 0x100 | scan::kUp);
    EXPECT_EQ(handledKeys[1].at, 1003);
    EXPECT_EQ(handledKeys[2].code, 'b');
    EXPECT_EQ(handledKeys[2].at, 1003);
    // The refresh at 1005 wrote elsewhere; the pass put the cursor back.
    ASSERT_FALSE(refreshTimes.empty());
    ASSERT_EQ(refreshTimes.back(), 1005);
    EXPECT_EQ(getTextPosition().row, keyCursorRow);
    EXPECT_EQ(getTextPosition().column, keyCursorColumn);
    EXPECT_TRUE(cursorSaved);
}

TEST_F(MainLoop, AnIdlePassLeavesTheScreenAlone) {
    mainLoopSetup(nullptr);
    pushKey('x');
    mainLoopPass();
    ASSERT_TRUE(cursorSaved);
    std::uint64_t generation = screen().generation;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(mainLoopPass());
    EXPECT_EQ(screen().generation, generation);
    // Output elsewhere moves the cursor; the next pass puts it back.
    setTextPosition(5, 5);
    mainLoopPass();
    EXPECT_EQ(getTextPosition().row, keyCursorRow);
    EXPECT_EQ(getTextPosition().column, keyCursorColumn);
}

TEST_F(MainLoop, ABadKeysFileStops) {
    std::ofstream("keys.txt") << "1 a\nsoon b\n";
    settings.keysFileName = "keys.txt";
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            mainLoopSetup(nullptr);
        },
        ::testing::ExitedWithCode(1), "TRACKKEYS: keys.txt: bad line: soon b!");
}

TEST_F(MainLoop, FrameIndicatorEveryEighthPassOnlyWhenOn) {
    mainLoopSetup(nullptr);
    frameDecoder->frameSync = 1;
    for (int i = 0; i < 16; ++i) mainLoopPass();
    EXPECT_EQ(screenText(1, 52, 1), " ");

    frameIndicator = 1;
    for (int i = 0; i < 7; ++i) mainLoopPass();  // passCount 16 .. 23
    EXPECT_EQ(screenText(1, 52, 1), " ");
    mainLoopPass();  // 24
    EXPECT_EQ(screenText(1, 52, 1), "@");
    EXPECT_EQ(frameSyncShown, 1);
    frameDecoder->frameSync = 0;
    for (int i = 0; i < 8; ++i) mainLoopPass();
    EXPECT_EQ(screenText(1, 52, 1), "_");
    EXPECT_EQ(screenColour(1, 52), 7);
}

TEST_F(MainLoop, AFullBudgetThatEmptiesTheRingIsNoDataLoss) {
    mainLoopSetup(nullptr);
    for (int i = 0; i < kPassBudget; ++i) ringPush(static_cast<EdgeSample>(0x8000 | 1000));
    mainLoopPass();
    EXPECT_EQ(ringRead, ringWrite.load());
    EXPECT_EQ(dataLost, 0u);
}

TEST_F(MainLoop, SamplesLeftAfterTheBudgetCountAsDataLost) {
    mainLoopSetup(nullptr);
    std::vector<std::uint32_t> idle(200, synth::kIdleMessage);
    std::vector<EdgeSample> samples = channelEdges(idle);
    ASSERT_GT(samples.size(), static_cast<std::size_t>(kPassBudget));
    std::size_t next = 0;
    for (; next < static_cast<std::size_t>(kPassBudget); ++next) ringPush(samples[next]);
    // The capture goes on while the pass decodes.
    sink_.onServiceDue = [&] {
        if (next < samples.size()) ringPush(samples[next++]);
    };
    mainLoopPass();
    EXPECT_EQ(dataLost, 1u);
    EXPECT_NE(ringRead, ringWrite.load());
    sink_.onServiceDue = nullptr;
    mainLoopPass();  // the rest waited for this pass
    EXPECT_EQ(ringRead, ringWrite.load());
    EXPECT_EQ(dataLost, 1u);
}

TEST_F(MainLoop, AHeadlessReplayEndsLikeTheQAnswer) {
    EXPECT_EXIT(
        {
            settings.headless = true;
            replay(steadyEdges(1.0));
            for (;;) {
                mainLoopPass();
                if (sourceFinished()) sourceEnded();
            }
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainLoop, ASourceThatFailedIsReported) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            settings.headless = true;
            MemorySource* src = replay(steadyEdges(0.1));
            src->error_ = "TRACKEDGES: read error";
            for (;;) {
                mainLoopPass();
                if (sourceFinished()) sourceEnded();
            }
        },
        ::testing::ExitedWithCode(1), "TRACKEDGES: read error!");

    // On a terminal the screen stays, with the reason on the response line.
    MemorySource* src = replay(steadyEdges(0.1));
    src->error_ = "TRACKEDGES: read error";
    runToEnd();
    sourceEnded();
    EXPECT_EQ(screenText(43, 1, 22), "TRACKEDGES: read error");
    mainLoopPass();
    EXPECT_TRUE(sourceFinished());
}
