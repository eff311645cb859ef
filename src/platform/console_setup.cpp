#include "platform/console_setup.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ncurses_renderer.h"
#include "platform/platform_messages.h"

bool selectRenderer(const char* trackScreen) {
    if (trackScreen && strcasecmp(trackScreen, "none") == 0) {
        setRenderer(std::make_unique<NullRenderer>());
        return false;
    }
    if (auto r = makeTerminalRenderer()) {
        setRenderer(std::move(r));
        return true;
    }
    setRenderer(std::make_unique<NullRenderer>());
    return false;
}

bool writeScreenDumpIfAsked() {
    const char* path = std::getenv("TRACKSCREENDUMP");
    if (!path || !*path) return true;
    if (screen().dumpToFile(path)) return true;
    platformWarning(std::string("TRACKSCREENDUMP: cannot write ") + path + " (" +
                    std::strerror(errno) + ")");
    return false;
}
