// A page log that cannot be written (full disk, file-size limit) loses events
// but not the monitor: the loss is said once, logging resumes when it can.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "platform/platform_messages.h"
#include "support/test_support.h"
#include "trunk/trunk_sys_fixture.h"

namespace {

class PageLogFaults : public TrunkSysFixture {
  protected:
    void SetUp() override {
        TrunkSysFixture::SetUp();
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        clearPlatformWarnings();
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        TrunkSysFixture::TearDown();
    }
    void limit(rlim_t bytes) {
        rlimit l = saved_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    int warningsAbout(const std::string& text) {
        int n = 0;
        for (const std::string& w : platformWarnings()) n += w.find(text) != std::string::npos;
        return n;
    }
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(PageLogFaults, AFullDiskIsShownOnceAndLoggingResumesAfterIt) {
    TrunkSys t(0xa1, nullptr, "E");
    t.logEvent("first event", 'd');
    limit(readFile("00a1Page.txt").size() + 10);
    // A longer response before it leaves nothing behind the new one.
    setTextPosition(43, 1);
    outText(std::string(79, 'x').c_str());
    for (int i = 0; i < 5; ++i) t.logEvent("an event that does not fit", 'd');
    EXPECT_EQ(screenText(43, 1, 79),
              "Page log write failed: File too large" + std::string(42, ' '));
    EXPECT_EQ(warningsAbout("00a1Page.txt: events not logged (File too large)"), 1);

    // The events meant for the screen still reach it.
    t.logEvent("to the log window", 's');
    bool shown = false;
    for (int row = 1; row <= 43; ++row)
        shown |= screen().rowText(row).find("to the log window") != std::string::npos;
    EXPECT_TRUE(shown);

    setrlimit(RLIMIT_FSIZE, &saved_);
    t.logEvent("written again", 'd');
    EXPECT_EQ(warningsAbout("00a1Page.txt: writing again"), 1);
    t.disableSaving();
    const std::string log = readFile("00a1Page.txt");
    EXPECT_NE(log.find("first event\n"), std::string::npos);
    EXPECT_NE(log.find("written again\n"), std::string::npos);
}

// Titles reach the page log as text: control bytes (escape sequences that would
// set a reader's window title or clipboard among them) are written as '?', the
// bytes of the PC character set as they are.
struct LoggedTextCase {
    const char* name;
    const char* event;
    const char* logged;
};

class PageLogText : public TrunkSysFixture, public ::testing::WithParamInterface<LoggedTextCase> {};

TEST_P(PageLogText, ControlBytesAreWrittenAsQuestionMarks) {
    TrunkSys t(0xa1, nullptr, "E");
    t.logEvent(GetParam().event, 'd');
    t.logEvent(GetParam().event, 'b');
    t.disableSaving();
    const std::string line = std::string(" ") + GetParam().logged + "\n";
    const std::string log = readFile("00a1Page.txt");
    std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
    for (char c : log) EXPECT_FALSE(c == '\033' || c == '\a' || c == '\r' || c == 0x7F);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, PageLogText,
    ::testing::Values(
        LoggedTextCase{"WindowTitleAndClipboard", "Af-> 0100 ST\033]0;PWN\007\033]52;c;aGk=\007",
                       "Af-> 0100 ST?]0;PWN??]52;c;aGk=?"},
        LoggedTextCase{"ColourSequence", "Unaf \033[31mRED\033[0m", "Unaf ?[31mRED?[0m"},
        LoggedTextCase{"OtherControlBytes", "a\001b\tc\rd\177e", "a?b?c?d?e"},
        LoggedTextCase{"PcCharactersKept", "FI\202RE \341", "FI\202RE \341"},
        LoggedTextCase{"C1ControlsInUtf8", "Af-> \302\2332J \302\235 \342\202\254",
                       "Af-> ?2J ? \342\202\254"}),
    [](const ::testing::TestParamInfo<LoggedTextCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A page log that cannot be opened (a read-only folder, its name taken) is said
// once, with the file and the system's reason, and the monitor goes on.
TEST_F(PageLogFaults, APageLogThatCannotBeOpenedIsSaidOnceAndTheMonitorGoesOn) {
    ASSERT_EQ(mkdir("0042Page.txt", 0755), 0);
    TrunkSys sys(0x42, nullptr, "E");
    for (int i = 0; i < 3; ++i) sys.logEvent("an event with nowhere to go", 'd');
    EXPECT_EQ(warningsAbout("0042Page.txt: cannot open the page log (Is a directory)"), 1);
    EXPECT_EQ(screenText(43, 1, 37), "Page log write failed: Is a directory");
    sys.logEvent("to the log window", 's');
    bool shown = false;
    for (int row = 1; row <= 43; ++row)
        shown |= screen().rowText(row).find("to the log window") != std::string::npos;
    EXPECT_TRUE(shown);
}

}  // namespace
