// A source that ends without an error but should not have (live audio on a pipe
// whose writer closed): on a terminal its notice takes the response line; a
// headless run still ends as at the end of a recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_loop_parts.h"
#include "decode/frame_decoder.h"
#include "hw/edge_capture.h"
#include "loop_fakes.h"
#include "platform/console_setup.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "support/test_support.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"

namespace {

class NoticeSource : public MemorySource {
  public:
    using MemorySource::MemorySource;
    std::string endNotice() const override { return atEnd() ? notice : ""; }
    std::string notice = "audio input closed: standard input ended (TRACKAUDIO=-)";
};

class SourceEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetScreen();
        clearLoopFakes();
        ringRead = 0;
        ringWrite = 0;
        scanner = &silentScanner;
        screenRows = 43;
        bitRate = 9600;
        settings.replayStart = "1000";
        settings.headless = false;
        settings.replayRealtime = false;
    }
    void TearDown() override {
        closeLoopFiles();
        settings.replayStart.clear();
        if (trunkSys) trunkSys->saveOnClose = 0;
        delete trunkSys;
        trunkSys = nullptr;
        delete frequencyPlan;
        frequencyPlan = nullptr;
        delete frameDecoder;
        frameDecoder = nullptr;
        scanner = nullptr;
        if (chdir("/") != 0) ADD_FAILURE();
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
};

}  // namespace

TEST_F(SourceEnd, OnATerminalTheNoticeIsShownAndTheLoopGoesOn) {
    mainLoopSetup(std::make_unique<NoticeSource>(steadyEdges(0.1)));
    for (int guard = 0; !sourceFinished() && guard < 100000; ++guard) mainLoopPass();
    ASSERT_TRUE(sourceFinished());
    sourceEnded();
    const std::string notice = "audio input closed: standard input ended (TRACKAUDIO=-)";
    EXPECT_EQ(screenText(43, 1, static_cast<int>(notice.size())), notice);
    mainLoopPass();
    EXPECT_TRUE(sourceFinished());
}

TEST_F(SourceEnd, TheEndOfARecordingIsShownAndTheLoopGoesOn) {
    settings.edgeFileName = "night.edges";
    mainLoopSetup(std::make_unique<MemorySource>(steadyEdges(0.1)));
    for (int guard = 0; !sourceFinished() && guard < 100000; ++guard) mainLoopPass();
    ASSERT_TRUE(sourceFinished());
    sourceEnded();
    const std::string notice = "end of recording: night.edges; Q saves and quits";
    EXPECT_EQ(screenText(43, 1, static_cast<int>(notice.size())), notice);
    EXPECT_EQ(screenText(43, 1 + static_cast<int>(notice.size()), 3), "   ");
    settings.edgeFileName.clear();
}

TEST_F(SourceEnd, AHeadlessRunStillEndsNormally) {
    EXPECT_EXIT(
        {
            settings.headless = true;
            mainLoopSetup(std::make_unique<NoticeSource>(steadyEdges(0.1)));
            for (;;) {
                mainLoopPass();
                if (sourceFinished()) sourceEnded();
            }
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Output to a file or a pipe and no TRACKSCREEN: no terminal, so no key can
// come; the run ends at the end of its input instead of waiting for one.
TEST_F(SourceEnd, ARunWithoutATerminalEndsAtTheEndOfItsInput) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "w", stdout);
            settings.headless = false;
            selectRenderer(false, "xterm");
            mainLoopSetup(std::make_unique<MemorySource>(steadyEdges(0.1)));
            for (;;) {
                mainLoopPass();
                if (sourceFinished()) sourceEnded();
            }
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
