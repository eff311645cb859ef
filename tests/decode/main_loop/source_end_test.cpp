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
#include "loop_fixture.h"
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

class SourceEnd : public LoopFixture {};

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
