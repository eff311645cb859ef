#include "platform/console_setup.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ncurses_renderer.h"
#include "platform/platform_messages.h"

bool selectRenderer(bool headless, const std::string& terminalType) {
    if (headless) {
        setRenderer(std::make_unique<NullRenderer>());
        return false;
    }
    if (auto r = makeTerminalRenderer(terminalType)) {
        setRenderer(std::move(r));
        return true;
    }
    setRenderer(std::make_unique<NullRenderer>());
    return false;
}

bool writeScreenDumpIfAsked(const std::string& path) {
    if (path.empty()) return true;
    if (screen().dumpToFile(path)) return true;
    platformWarning(std::string("TRACKSCREENDUMP: cannot write ") + path + " (" +
                    std::strerror(errno) + ")");
    return false;
}
