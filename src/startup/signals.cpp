#include "startup/signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t pendingStop = 0;
// Set once the program has begun to exit: its exit save must not be cut short.
volatile sig_atomic_t exitBegun = 0;

// The terminal as it was before the program took it over, for the crash path.
struct termios savedModes;
volatile sig_atomic_t haveSavedModes = 0;
int terminalFd = -1;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The other signals whose default action ends the program; the real-time ones
// (SIGRTMIN to SIGRTMAX, not constants) are added at installation.
constexpr int kEndingSignals[] = {SIGQUIT, SIGTRAP,   SIGSYS,  SIGXCPU, SIGUSR1,   SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};

// Only async-signal-safe calls from here on: write, tcsetattr, signal, raise.
void writeAll(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void giveTerminalBack() {
    if (terminalFd < 0) return;
    // Normal colours, cursor shown, the normal screen back (terminals without an
    // alternate screen ignore that sequence), then the saved line settings.
    writeAll(terminalFd, "\033[0m\033[?25h\033[?1049l\r\n");
    if (haveSavedModes) tcsetattr(terminalFd, TCSANOW, &savedModes);
}

void onStop(int signo) {
    // The exit save is under way: this request is already being met.
    if (exitBegun) return;
    if (pendingStop) {
        // Asked twice: the main loop is not getting to it, so stop now.
        giveTerminalBack();
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    pendingStop = signo;
}

void onCrash(int signo) {
    giveTerminalBack();
    signal(signo, SIG_DFL);
    raise(signo);
}

void setHandler(int signo, void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(signo, &sa, nullptr);
}

}  // namespace

void installSignalHandlers() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO})
        if (isatty(fd)) {
            terminalFd = fd;
            break;
        }
    if (terminalFd >= 0 && tcgetattr(terminalFd, &savedModes) == 0) haveSavedModes = 1;
    // SA_RESTART: a stop request must not turn into failed reads and writes elsewhere.
    for (int s : kStopSignals) setHandler(s, onStop, SA_RESTART);
    for (int s : kCrashSignals) setHandler(s, onCrash, SA_RESETHAND | SA_NODEFER);
    for (int s : kEndingSignals) setHandler(s, onCrash, SA_RESETHAND | SA_NODEFER);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) setHandler(s, onCrash, SA_RESETHAND | SA_NODEFER);
    setHandler(SIGPIPE, SIG_IGN, 0);
    setHandler(SIGXFSZ, SIG_IGN, 0);
}

int stopSignalPending() {
    return pendingStop;
}

void holdStopSignals() {
    exitBegun = 1;
}

void quitIfSignalled() {
    if (!pendingStop) return;
    holdStopSignals();
    std::exit(0);
}
