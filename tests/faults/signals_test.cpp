// The signal handling: stop signals end the program through the quit path, crash
// signals give the terminal back and still kill, broken pipes and file-size
// limits become write errors.
#include "startup/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsAtTheNextPassThroughTheExitCleanUp) {
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            installSignalHandlers();
            std::atexit([] { std::fputs("exit clean-up ran\n", stderr); });
            raise(signo);
            // The handler only notes the request; the program goes on until the pass.
            if (stopSignalPending() != signo) std::_Exit(3);
            quitIfSignalled();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "exit clean-up ran");
}

TEST_P(StopSignal, ASecondOneBeforeThePassEndsTheProgramAtOnce) {
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            installSignalHandlers();
            raise(signo);
            raise(signo);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(signo), "");
}

struct BlockedRead {
    int fd = -1;
    pid_t tid = 0;
    ssize_t result = 0;
    int error = 0;
};

// A stop request must not fail the reads and writes that are under way elsewhere: a
// read blocked when the signal comes goes on and gets its byte.
TEST_P(StopSignal, ABlockedReadGoesOnAfterIt) {
    const int signo = GetParam();
    EXPECT_EXIT(
        {
            installSignalHandlers();
            int p[2];
            if (pipe(p) != 0) std::_Exit(2);
            BlockedRead reader;
            reader.fd = p[0];
            pthread_t thread;
            auto body = [](void* arg) -> void* {
                auto* r = static_cast<BlockedRead*>(arg);
                __atomic_store_n(&r->tid, currentThreadId(), __ATOMIC_SEQ_CST);
                char c;
                r->result = read(r->fd, &c, 1);
                r->error = errno;
                return nullptr;
            };
            if (pthread_create(&thread, nullptr, body, &reader) != 0) std::_Exit(2);
            // Wait until the thread sits in read, then interrupt it there.
            pid_t tid = 0;
            while ((tid = __atomic_load_n(&reader.tid, __ATOMIC_SEQ_CST)) == 0 ||
                   threadSyscall(tid) != SYS_read)
                sched_yield();
            pthread_kill(thread, signo);
            while (stopSignalPending() == 0) sched_yield();
            if (write(p[1], "x", 1) != 1) std::_Exit(2);
            pthread_join(thread, nullptr);
            std::_Exit(reader.result == 1 ? 7 : reader.error == EINTR ? 8 : 9);
        },
        ::testing::ExitedWithCode(7), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(sigabbrev_np(i.param));
                         });

// Stop signals that come while the exit clean-up saves: the first stop, then a
// second of the same or another kind, or two after the Q answer began the exit.
struct LateStopCase {
    const char* name;
    int first;   // the stop that begins the exit, 0 for the quit command
    int second;  // raised during the exit save
    int third;
};

class LateStop : public ::testing::TestWithParam<LateStopCase> {};

TEST_P(LateStop, WaitsForTheExitSave) {
    static LateStopCase c;
    c = GetParam();
    EXPECT_EXIT(
        {
            installSignalHandlers();
            std::atexit([] {
                if (c.first == 0) holdStopSignals();  // as the exit clean-up does
                raise(c.second);
                raise(c.third);
                std::fputs("exit save finished\n", stderr);
            });
            if (c.first == 0) std::exit(0);  // the Q answer
            raise(c.first);
            quitIfSignalled();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "exit save finished");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LateStop,
    ::testing::Values(LateStopCase{"TermThenHup", SIGTERM, SIGHUP, SIGHUP},
                      LateStopCase{"IntThenInt", SIGINT, SIGINT, SIGINT},
                      LateStopCase{"HupThenTerm", SIGHUP, SIGTERM, SIGINT},
                      LateStopCase{"QuitCommandThenTerm", 0, SIGTERM, SIGTERM}),
    [](const ::testing::TestParamInfo<LateStopCase>& i) { return std::string(i.param.name); });

TEST(Signals, NoStopPendingWithoutASignal) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            quitIfSignalled();
            std::_Exit(stopSignalPending() == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

class CrashSignal : public ::testing::TestWithParam<int> {};

// The child takes a pseudo-terminal as its terminal, switches it to raw mode the
// way the terminal renderer does, then crashes.
TEST_P(CrashSignal, GivesTheTerminalBackThenTakesItsDefaultAction) {
    const int signo = GetParam();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(master);
        dup2(slave, STDOUT_FILENO);
        installSignalHandlers();
        termios raw = before;
        cfmakeraw(&raw);
        tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
        (void)!write(STDOUT_FILENO, "\033[?1049h\033[?25l", 14);
        raise(signo);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signo);
    }

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
    std::string out;
    char buffer[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    const std::size_t taken = out.find("\033[?1049h"), given = out.find("\033[?1049l");
    ASSERT_NE(given, std::string::npos) << out;
    EXPECT_LT(taken, given);
    EXPECT_NE(out.find("\033[?25h", taken), std::string::npos);
    close(master);
    close(slave);
}

// Crashes and every other signal whose default action ends the program.
INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU,
                                           SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& i) {
                             if (i.param == SIGRTMIN) return std::string("RTMIN");
                             if (i.param == SIGRTMAX) return std::string("RTMAX");
                             return std::string(sigabbrev_np(i.param));
                         });

TEST(Signals, ABrokenPipeIsAWriteError) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            int p[2];
            if (pipe(p) != 0) std::_Exit(2);
            close(p[0]);
            ssize_t n = write(p[1], "x", 1);
            std::_Exit(n == -1 && errno == EPIPE ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(Signals, AFileSizeLimitIsAWriteError) {
    char name[] = "/tmp/callhound-fsize-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    EXPECT_EXIT(
        {
            installSignalHandlers();
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4;
            setrlimit(RLIMIT_FSIZE, &limit);
            ssize_t first = write(fd, "12345678", 8);  // cut at the limit
            ssize_t second = write(fd, "9", 1);
            std::_Exit(first == 4 && second == -1 && errno == EFBIG ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
    close(fd);
    unlink(name);
}

}  // namespace
