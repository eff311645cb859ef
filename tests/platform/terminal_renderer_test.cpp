// The terminal renderer in a real pseudo-terminal: the resize request, keys as
// PC codes, and the terminal given back at a normal exit and after fatalStop.
#include <curses.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/ncurses_renderer.h"
#include "platform/terminal_keys.h"
#include "support/test_support.h"

namespace {

struct ProbeRun {
    std::string output;  // everything the probe wrote to the terminal
    std::string report;  // what it wrote to its report file
    int status = -1;
};

// Plays an xterm that honours the resize request, sends `keys` once the probe
// has drawn, and collects the terminal output until it exits.
ProbeRun runProbe(const char* mode, const std::string& keys, const char* term = "xterm",
                  const char* locale = nullptr) {
    ProbeRun run;
    std::string dir = makeTempDir();
    std::string report = dir + "/report.txt";
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", term, 1);
        if (locale) setenv("LC_ALL", locale, 1);
        unsetenv("TRACKSCREEN");
        execl(TERMINAL_PROBE, TERMINAL_PROBE, report.c_str(), mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return run;
    bool resized = false, sent = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) == 1) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // the probe has gone and the terminal closed
            run.output.append(buf, n);
        }
        if (!resized && run.output.find("\033[8;43;80t") != std::string::npos) {
            ws.ws_row = 43;
            ioctl(master, TIOCSWINSZ, &ws);
            resized = true;
        }
        if (!sent && run.output.find("HELLO") != std::string::npos) {
            sent = true;
            // A lone Esc needs a pause around it, as a person leaves one.
            std::size_t esc = keys.find('|');
            std::string first = keys.substr(0, esc);
            ssize_t w = write(master, first.data(), first.size());
            if (esc != std::string::npos) {
                for (char c : keys.substr(esc + 1)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    w = write(master, &c, 1);
                }
            }
            (void)w;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    waitpid(pid, &run.status, 0);
    close(master);
    std::ifstream f(report);
    std::stringstream s;
    s << f.rdbuf();
    run.report = s.str();
    std::system(("rm -rf " + dir).c_str());
    return run;
}

}  // namespace

TEST(TerminalKeys, CursesKeysBecomePcCodes) {
    const struct {
        int key;
        int n, a, b;
    } cases[] = {
        {KEY_UP, 2, 0, 0x48},    {KEY_DOWN, 2, 0, 0x50},   {KEY_LEFT, 2, 0, 0x4B},
        {KEY_RIGHT, 2, 0, 0x4D}, {KEY_IC, 2, 0, 0x52},     {KEY_DC, 2, 0, 0x53},
        {KEY_HOME, 2, 0, 0x47},  {KEY_END, 2, 0, 0x4F},    {KEY_F(1), 2, 0, 0x3B},
        {KEY_F(10), 2, 0, 0x44}, {KEY_ENTER, 1, '\r', 0},  {'\n', 1, '\r', 0},
        {'\r', 1, '\r', 0},      {KEY_BACKSPACE, 1, 8, 0}, {127, 1, 8, 0},
        {'\t', 1, 9, 0},         {27, 1, 27, 0},           {'a', 1, 'a', 0},
        {'Q', 1, 'Q', 0},        {KEY_RESIZE, 0, 0, 0},    {KEY_MOUSE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int out[2] = {-1, -1};
        ASSERT_EQ(mapTerminalKey(c.key, out), c.n) << c.key;
        if (c.n >= 1) {
            EXPECT_EQ(out[0], c.a) << c.key;
        }
        if (c.n == 2) {
            EXPECT_EQ(out[1], c.b) << c.key;
        }
    }
}

TEST(TerminalRenderer, AsksFor43RowsMapsKeysAndGivesTheTerminalBack) {
    ProbeRun run = runProbe("keys", "\033OAx\r\x7f\t\033[3~|\033q");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.report.find("terminal 1 rows 43"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("keys 0 72 120 13 8 9 0 83 27 113"), std::string::npos) << run.report;
    std::size_t ask = run.output.find("\033[8;43;80t");
    std::size_t back = run.output.rfind("\033[8;24;80t");
    std::size_t leave = run.output.rfind("\033[?1049l");
    ASSERT_NE(ask, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(ask, back);
    EXPECT_NE(run.output.find("HELLO"), std::string::npos);
}

TEST(TerminalRenderer, FatalStopGivesTheTerminalBackAndThenShowsTheReason) {
    ProbeRun run = runProbe("fatal", "\r");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    std::size_t leave = run.output.rfind("\033[?1049l");
    std::size_t reason = run.output.rfind("Probe stopped!");
    ASSERT_NE(leave, std::string::npos);
    ASSERT_NE(reason, std::string::npos);
    EXPECT_GT(reason, leave);
    EXPECT_NE(run.output.find("\033[8;24;80t"), std::string::npos);
}

// The cursor shown again after it was hidden, in either shape, on terminals whose
// "very visible" sequence does not undo the hiding (screen, tmux): it must be on
// when the text is drawn.
// Parameterised cases are named by their name field.
template <typename Case>
std::string nameOfCase(const ::testing::TestParamInfo<Case>& i) {
    return i.param.name;
}

struct CursorCase {
    const char* name;
    const char* term;
    const char* mode;
};

class CursorShown : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorShown, AfterBeingHidden) {
    const CursorCase& c = GetParam();
    ProbeRun run = runProbe(c.mode, "q", c.term);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    const std::size_t hello = run.output.find("HELLO");
    const std::size_t done = run.output.find("DONE");
    ASSERT_NE(hello, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    ASSERT_NE(run.output.substr(0, hello).rfind("\033[?25l"), std::string::npos);  // hidden
    const std::string between = run.output.substr(hello, done - hello);
    EXPECT_TRUE(between.find("\033[?25h") != std::string::npos ||
                between.find("\033[?12;25h") != std::string::npos)
        << between;
    EXPECT_EQ(between.find("\033[?25l"), std::string::npos) << between;
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorShown,
                         ::testing::Values(CursorCase{"BlockInXterm", "xterm", "block"},
                                           CursorCase{"BlockInScreen", "screen", "block"},
                                           CursorCase{"BlockInTmux", "tmux-256color", "block"},
                                           CursorCase{"LineInTmux", "tmux-256color", "line"}),
                         nameOfCase<CursorCase>);

// Bytes of the PC character set (accented titles of old ID files) are drawn as
// their characters where the terminal takes UTF-8, else as '?'.
struct PcCharsCase {
    const char* name;
    const char* locale;
    const char* shown;
};

class PcChars : public ::testing::TestWithParam<PcCharsCase> {};

TEST_P(PcChars, AreDrawnAsTheTerminalCan) {
    ProbeRun run = runProbe("pc", "q", "xterm", GetParam().locale);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(run.output.find(GetParam().shown), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Locales, PcChars,
                         ::testing::Values(PcCharsCase{"Utf8", "C.UTF-8", "[\u00e9t\u2502\u00df]"},
                                           PcCharsCase{"Ascii", "C", "[?t??]"}),
                         nameOfCase<PcCharsCase>);

TEST(Cp437, UpperHalfIsThePcCharacterSet) {
    EXPECT_EQ(cp437Char(0x41), L'A');
    EXPECT_EQ(cp437Char(0x80), L'\u00c7');
    EXPECT_EQ(cp437Char(0x82), L'\u00e9');
    EXPECT_EQ(cp437Char(0xB3), L'\u2502');
    EXPECT_EQ(cp437Char(0xE1), L'\u00df');
    EXPECT_EQ(cp437Char(0xFF), L'\u00a0');
}

TEST(TerminalRenderer, NoTerminalRendererWithoutATerminal) {
    // The test's standard output is a pipe or file under ctest.
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    EXPECT_EQ(makeTerminalRenderer("xterm"), nullptr);
}
