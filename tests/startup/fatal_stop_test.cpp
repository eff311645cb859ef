#include "startup/fatal_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace {

class FatalStop : public ::testing::Test {
  protected:
    void SetUp() override {
        // No threads here: the forked child keeps this test's directory.
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetScreen();
    }
    std::string dir_;
};

// Tells the parent that the terminal was given back. The reason may come before or
// after that, depending on whether the renderer holds the messages while it owns
// the screen.
class RestoreReporter : public NullRenderer {
  public:
    void restore() override { std::fputs("terminal restored\n", stderr); }
};

}  // namespace

TEST_F(FatalStop, ShowsTheTextOnRow10AndExits1) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            std::atexit([] { screen().dumpToFile("screen.txt"); });
            fatalStop("need 43 row mode");
        },
        ::testing::ExitedWithCode(1), "need 43 row mode!");
    std::ifstream f(dir_ + "/screen.txt");
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(f, line)) rows.push_back(line);
    ASSERT_GE(rows.size(), 12u);
    // "\r\n" first: the text starts on the row after row 10.
    EXPECT_EQ(rows[10].substr(0, 17), "need 43 row mode!");
    EXPECT_EQ(rows[11].substr(0, 13), "hit return...");
}

TEST_F(FatalStop, ASecondStopDuringExitEndsAtOnce) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            setRenderer(std::make_unique<RestoreReporter>());
            std::atexit([] { fatalStop("cannot write 1234Grp.txt"); });
            fatalStop("first");
        },
        ::testing::ExitedWithCode(1),
        "first!\n(.|\n)*(cannot write 1234Grp.txt!(.|\n)*terminal restored|terminal "
        "restored(.|\n)*cannot write 1234Grp.txt!)");
}

TEST_F(FatalStop, AStopInsideTheExitCleanUpDoesNotRunItAgain) {
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "r", stdin);
            setRenderer(std::make_unique<RestoreReporter>());
            std::atexit([] {
                noteProgramExiting();
                fatalStop("late");
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "(late!(.|\n)*terminal restored|terminal restored(.|\n)*late!)");
}

TEST_F(FatalStop, WaitForReturnEndsAtEndOfInputAndLeavesTheRest) {
    {
        std::ofstream f(dir_ + "/in.txt");
        f << "ab\rcd";
    }
    EXPECT_EXIT(
        {
            std::freopen("in.txt", "r", stdin);
            int first = waitForReturn();
            int next = std::fgetc(stdin);
            int last = waitForReturn();  // runs into the end of input
            std::exit(first == '\r' && next == 'c' && last == '\n' ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
