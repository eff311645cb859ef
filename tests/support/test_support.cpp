#include "support/test_support.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

void resetScreen(int rows) {
    setRenderer(std::make_unique<NullRenderer>());
    Screen& s = screen();
    s.setRows(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= Screen::kColumns; ++c) s.put(r, c, ' ', 7);
    s.cursorRow = 1;
    s.cursorCol = 1;
    s.textColor = 7;
    s.wrap = false;
    clearKeys();
}

std::string screenText(int row, int col, int len) {
    return screen().rowText(row).substr(col - 1, len);
}

int screenColour(int row, int col) {
    return screen().at(row, col).color;
}

std::string makeTempDir() {
    char tmpl[] = "/tmp/callhound-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    return d ? std::string(d) : std::string();
}

pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

long threadSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}
