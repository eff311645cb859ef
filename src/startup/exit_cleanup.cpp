#include "app/outputs.h"
#include "hw/com_port.h"
#include "platform/console.h"
#include "platform/console_setup.h"
#include "scanner/scanner.h"
#include "startup/fatal_stop.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"
#include "startup/signals.h"
#include "startup/startup.h"
#include "trunk/trunk_sys.h"

namespace {

bool cleanupRan = false;

}  // namespace

void closePorts() {
    if (slicerPort) {
        if (scannerPort && scannerPort != slicerPort) delete scannerPort;
        delete slicerPort;
    } else {
        delete scannerPort;
    }
    scannerPort = nullptr;
    slicerPort = nullptr;
}

void atExitCleanup() {
    // A fatal stop from here on must not run the exit list a second time.
    noteProgramExiting();
    holdStopSignals();
    if (!cleanupRan) {
        cleanupRan = true;
        // The dump shows the screen as the run left it, before the teardown blanks it.
        writeScreenDumpIfAsked(settings.screenDumpFileName);
        // The web view's actions are carried out by the main loop's passes, over by
        // now; it closes with the other outputs, so the calls the system ends
        // below still reach its pages.
        if (trunkSys) {
            delete trunkSys;  // saves its files unless saving was disabled
            trunkSys = nullptr;
        }
        closeOutputs();
        if (scanner) {
            scanner->shutdown();
            delete scanner;
            scanner = nullptr;
        }
        closePorts();
    }
    setCursorShape(0x0707);
    setTextWrap(true);
    setTextRows(25);
    refreshDisplay();
    restoreTerminal();
}
