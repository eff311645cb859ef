// Text from files reaches the terminal only as text: control bytes in what the
// program prints about a file are shown as '?'.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform_messages.h"
#include "startup/settings_rules.h"
#include "support/test_support.h"

namespace {

TEST(TerminalText, WarningsShowControlBytesAsQuestionMarks) {
    testing::internal::CaptureStderr();
    platformWarning("bad line: \033[2J\033]0;title\007 end\ttab\x7f");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad line: ?[2J?]0;title? end\ttab?\n");
}

TEST(TerminalText, ABadTrackenvLineIsShownWithoutItsControlBytes) {
    const std::string dir = makeTempDir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::ofstream("settings.txt") << "TRACKSCAN=AR8000\nA=\033[2J b\n";
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("out.txt", "w", stdout))
                std::_Exit(2);
            loadSettingsFile("settings.txt");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(33), "");
    std::ifstream in("out.txt");
    std::stringstream out;
    out << in.rdbuf();
    EXPECT_EQ(out.str(),
              "bad line in TRACKENV file:\nA=?[2J b\nsample line is:\nTRACKSCAN=AR8000\nhit return "
              "to exit\n");
}

TEST(TerminalText, ASettingsFileThatCannotBeOpenedIsNamedWithoutItsControlBytes) {
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
                std::_Exit(2);
            loadSettingsFile("/no/such\033]0;title\007.txt");
        },
        ::testing::ExitedWithCode(1),
        "^TRACKENV=/no/such\\?\\]0;title\\?\\.txt: No such file or directory\n$");
}

}  // namespace
