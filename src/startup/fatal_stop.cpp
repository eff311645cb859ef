#include <cstdio>
#include <cstdlib>

#include <string>

#include "platform/console.h"
#include "platform/platform_messages.h"
#include "startup/settings.h"

int waitForReturn() {
    refreshDisplay();
    for (;;) {
        int c = std::fgetc(stdin);
        if (c == EOF) return '\n';  // no keyboard: nothing must hang
        if (c == '\r' || c == '\n') return c;
    }
}

void fatalStop(const char* text) {
    setTextPosition(10, 1);
    consolePrint("\r\n%s!\r\nhit return...\r\n", text);
    // The terminal is given back at exit, so the reason must also survive there:
    // on standard error, after the terminal renderer has left the screen.
    platformWarning(std::string(text) + "!");
    waitForReturn();
    std::exit(1);
}
