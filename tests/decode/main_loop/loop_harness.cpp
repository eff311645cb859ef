// The main loop as the program runs it, headless, with the settings read as at
// start-up; the keys and scanner are stand-ins, and the facts of the control
// channel go nowhere, so the tracked system stays the placeholder. Writes the
// screen to TRACKSCREENDUMP at exit.
#include <cstdlib>

#include "app/main_loop.h"
#include "decode/dispatcher.h"
#include "loop_fakes.h"
#include "platform/console.h"
#include "recording_sink.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"

namespace {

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
    scanner = &silentScanner;
    static RecordingSink facts;
    factSink = &facts;
    pinRule();
    modeRule();
    std::atexit(dumpScreen);
    mainLoop();
}
