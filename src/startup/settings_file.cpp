#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_safety.h"
#include "startup/fatal_stop.h"
#include "startup/settings_rules.h"

namespace {

[[noreturn]] void exitAfterReturn(int status) {
    std::fputs("hit return to exit\n", stdout);
    waitForReturn();
    std::exit(status);
}

std::string fileName;
std::vector<std::pair<std::string, int>> namesGiven;  // name, line

// NAME=value into the environment, replacing what was there before the start.
bool addToEnvironment(const char* line, int number) {
    const char* eq = std::strchr(line, '=');
    std::string name(line, eq);
    if (setenv(name.c_str(), eq + 1, 1) != 0) return false;
    namesGiven.emplace_back(name, number);
    return true;
}

// The file cannot be read: its name and the system's reason, as for one that
// cannot be opened.
[[noreturn]] void unreadable(const char* name) {
    const int error = errno;
    std::fflush(stdout);
    // The name as text: its control bytes must not act on the terminal.
    std::fprintf(stderr, "%s: %s\n", visibleText(name).c_str(), std::strerror(error));
    exitAfterReturn(1);
}

}  // namespace

void loadSettingsFile(const char* name) {
    fileName = name;
    namesGiven.clear();
    std::FILE* f = std::fopen(name, "r");
    if (!f) unreadable(name);
    // A longer line comes in pieces of 511 characters, each taken as a line.
    char line[512];
    int lineNumber = 1;
    for (;;) {
        errno = 0;
        if (!std::fgets(line, sizeof line, f)) break;
        const int number = lineNumber;
        if (std::strchr(line, '\n')) ++lineNumber;
        if (!std::strchr(line, '=') || line[0] == '=') continue;
        if (char* lf = std::strrchr(line, '\n')) *lf = '\0';
        // Files written on DOS or Windows end their lines with CR LF.
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
        const bool blank = std::strchr(line, ' ') != nullptr;
        if (blank || !addToEnvironment(line, number)) {
            const int error = errno;
            std::fclose(f);
            // Shown on the terminal: control bytes of the line must not act there.
            makeVisible(line, "\t");
            std::printf("bad line in TRACKENV file:\n%s\nsample line is:\nTRACKSCAN=AR8000\n",
                        line);
            // Where and why on the error stream, beside the fixed text.
            std::fflush(stdout);
            const std::string shownName = visibleText(name);
            if (blank)
                std::fprintf(stderr,
                             "%s line %d: a blank in the line; write NAME=value without blanks\n",
                             shownName.c_str(), number);
            else
                std::fprintf(stderr, "%s line %d: the name cannot be set (%s)\n", shownName.c_str(),
                             number, std::strerror(error));
            exitAfterReturn(33);
        }
    }
    // A folder opens but cannot be read, nor can a file the disk fails on: it
    // must not pass for an empty file and leave the run to its defaults.
    if (std::ferror(f)) {
        const int error = errno;
        std::fclose(f);
        errno = error;
        unreadable(name);
    }
    std::fclose(f);
}

const std::string& settingsFileName() {
    return fileName;
}

int settingsFileLine(const std::string& name) {
    int line = 0;
    for (const auto& [given, number] : namesGiven)
        if (given == name) line = number;  // the last one holds
    return line;
}
