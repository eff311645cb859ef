// The main loop as the program runs it, headless, with the settings read as at
// start-up; the tracked system, keys and scanner are stand-ins. Writes the
// screen to TRACKSCREENDUMP at exit.
#include <cstdlib>

#include "decode/main_loop.h"
#include "platform/console.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"

namespace {
int scannerStandIn;

void dumpScreen() {
    if (!settings.screenDumpFileName.empty()) screen().dumpToFile(settings.screenDumpFileName);
}
}  // namespace

int main(int argc, char** argv) {
    readSettings(argc, argv);
    setRenderer(std::make_unique<NullRenderer>());
    screenRows = static_cast<std::uint16_t>(setTextRows(43));
    setTextWrap(false);
    scanTypeRule();
    scanner = reinterpret_cast<Scanner*>(&scannerStandIn);
    pinRule();
    modeRule();
    std::atexit(dumpScreen);
    mainLoop();
}
