#include "startup/fatal_stop.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/platform_messages.h"
#include "platform/text_safety.h"
#include "startup/linux_settings.h"

namespace {

std::atomic<bool> exiting{false};
void (*fatalStopHandler)(const char*) = nullptr;

// On a terminal the keys come through the renderer; end of input or a hang-up
// ends the wait just as end of standard input does.
int waitOnRenderer(int fd) {
    int idle = 0;
    for (;;) {
        while (keyHit()) {
            int k = readKey();
            if (k == 0) {
                readKey();  // scan code of an extended key
                continue;
            }
            if (k == '\r' || k == '\n') return k;
            idle = 0;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return '\n';
        // Readable again and again without a key: the input is at its end.
        if (r > 0 && ++idle > 50) return '\n';
    }
}

}  // namespace

void noteProgramExiting() {
    exiting.store(true);
}
bool programExiting() {
    return exiting.load();
}

int waitForReturn() {
    refreshDisplay();
    std::fflush(stdout);
    int fd = renderer().inputFd();
    if (fd >= 0) return waitOnRenderer(fd);
    // Standard input carrying audio holds no answer.
    if (settings.audioSpec == "-" || settings.iqSource == "-" || settings.voiceSpec == "-")
        return '\n';
    for (;;) {
        int c = std::fgetc(stdin);
        if (c == EOF) return '\n';  // no keyboard: nothing must hang
        if (c == '\r' || c == '\n') return c;
    }
}

void setFatalStopHandler(void (*handler)(const char* text)) {
    fatalStopHandler = handler;
}

std::string fileProblem(const std::string& name, int error) {
    return name + ": " + std::strerror(error);
}

void fatalStop(const char* text) {
    fatalStop(text, std::string());
}

void fatalStop(const char* text, const std::string& detail) {
    if (fatalStopHandler) fatalStopHandler(text);
    // A detail already given as a warning (a save that failed says so) is not given twice.
    const bool sayDetail = !detail.empty() && detail != newestPlatformWarning();
    if (exiting.exchange(true)) {
        // Already inside the exit clean-up: running it again could not end well.
        // Held while a full-screen renderer owns the terminal; restore() lets it out.
        platformWarning(std::string(text) + "!");
        if (sayDetail) platformWarning(detail);
        renderer().restore();
        std::fflush(nullptr);  // logs and recordings keep what they have
        _exit(1);
    }
    setTextPosition(10, 1);
    consolePrint("\r\n%s!\r\nhit return...\r\n", text);
    if (!detail.empty()) consolePrint("%s\r\n", visibleText(detail).c_str());
    // The terminal is given back at exit, so the reason must also survive there:
    // on standard error, after the terminal renderer has left the screen.
    platformWarning(std::string(text) + "!");
    if (sayDetail) platformWarning(detail);
    waitForReturn();
    std::exit(1);
}
