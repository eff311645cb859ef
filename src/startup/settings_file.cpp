#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text_safety.h"
#include "startup/fatal_stop.h"
#include "startup/settings_rules.h"

namespace {

[[noreturn]] void exitAfterReturn(int status) {
    std::fputs("hit return to exit\n", stdout);
    waitForReturn();
    std::exit(status);
}

// NAME=value into the environment, replacing what was there before the start.
bool addToEnvironment(const char* line) {
    const char* eq = std::strchr(line, '=');
    std::string name(line, eq);
    return setenv(name.c_str(), eq + 1, 1) == 0;
}

}  // namespace

void loadSettingsFile(const char* name) {
    std::FILE* f = std::fopen(name, "r");
    if (!f) {
        const int error = errno;
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", visibleText(name).c_str(), std::strerror(error));
        exitAfterReturn(1);
    }
    // A longer line comes in pieces of 511 characters, each taken as a line.
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (!std::strchr(line, '=') || line[0] == '=') continue;
        if (char* lf = std::strrchr(line, '\n')) *lf = '\0';
        // Files written on DOS or Windows end their lines with CR LF.
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
        if (std::strchr(line, ' ') || !addToEnvironment(line)) {
            std::fclose(f);
            // Shown on the terminal: control bytes of the line must not act there.
            makeVisible(line, "\t");
            std::printf("bad line in TRACKENV file:\n%s\nsample line is:\nTRACKSCAN=AR8000\n",
                        line);
            exitAfterReturn(33);
        }
    }
    std::fclose(f);
}
