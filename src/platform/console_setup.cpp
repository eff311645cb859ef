/*
 * Picks the renderer at start, falling back to the headless one when no terminal renderer can be
 * made, and writes the screen dump when a path is given.
 */
#include "platform/console_setup.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ncurses_renderer.h"
#include "platform/platform_messages.h"

namespace {
bool withoutTerminal = false;
}  // namespace

bool selectRenderer(bool headless, const std::string& terminalType) {
    // Set first, so both headless returns leave it true; only a working terminal renderer clears
    // it.
    withoutTerminal = true;
    if (headless) {
        setRenderer(std::make_unique<NullRenderer>());
        return false;
    }
    if (auto r = makeTerminalRenderer(terminalType)) {
        setRenderer(std::move(r));
        withoutTerminal = false;
        return true;
    }
    setRenderer(std::make_unique<NullRenderer>());
    return false;
}

bool runsWithoutTerminal() {
    return withoutTerminal;
}

bool writeScreenDumpIfAsked(const std::string& path) {
    // An empty path means no dump was asked for, which counts as success.
    if (path.empty()) return true;
    if (screen().dumpToFile(path)) return true;
    platformWarning(std::string("TRACKSCREENDUMP: cannot write ") + path + " (" +
                    std::strerror(errno) + ")");
    return false;
}
