#include "startup/startup.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/outputs.h"
#include "db/safe_file.h"
#include "hw/com_port.h"
#include "hw/edge_capture.h"
#include "platform/console.h"
#include "platform/console_setup.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/serial_line.h"
#include "platform/text_safety.h"
#include "scanner/scanner.h"
#include "startup/fatal_stop.h"
#include "startup/iq_settings.h"
#include "startup/optional_parts.h"
#include "startup/setting_checks.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"
#include "startup/signals.h"

namespace {

bool terminalRestored = false;

void restoreAtExit() {
    restoreTerminal();
}

void lockOrStop(const void* address, unsigned size) {
    int error = lockRegion(address, size);
    if (error == 0) return;
    char text[100];
    std::snprintf(text, sizeof text, "Cannot lock region %p, size %u, error %d\n", address, size,
                  error);
    fatalStop(text);
}

}  // namespace

void chooseRenderer() {
    // A screen run whose output goes to a pipe or a file (`callhound | tee log`)
    // would draw nothing and echo the keys: it stops and says how to run without
    // a screen, which is asked for by name.
    // (TRACKEVENTS=- without TRACKSCREEN=none has a message of its own.)
    if (!settings.headless && !isatty(STDOUT_FILENO) && settings.eventsFileName != "-") {
        std::fputs(
            "callhound: standard output is not a terminal, so the screen cannot be drawn; run it "
            "on a terminal, or set TRACKSCREEN=none to run without a screen (TRACKEVENTS=- puts "
            "the events on standard output)\n",
            stderr);
        std::exit(1);
    }
    // Headless for TRACKSCREEN=none.
    if (!selectRenderer(settings.headless, settings.terminalType)) return;
    // Every exit from here on, early ones included, gives the terminal back.
    std::atexit(restoreAtExit);
}

void restoreTerminal() {
    if (terminalRestored) return;
    terminalRestored = true;
    renderer().restore();
}

void setVideoMode() {
    int rows = setTextRows(43);
    screenRows = static_cast<std::uint16_t>(rows);
    if (rows == 0) {
        restoreTerminal();
        std::printf("Failed to set video modes.\n");
        std::exit(1);
    }
    setCursorShape(0x2000);
    setTextWrap(false);
}

Scanner* createScanner(int baud) {
    Scanner* made = nullptr;
    const ScannerModel* model = findScannerModel(scanTypeEnv);
    if (model && std::strcmp(model->name, "NONE") == 0) {
        made = model->create(nullptr, 0.0);
        std::snprintf(scanTypeEnv, sizeof scanTypeEnv, "%s", "None");
    } else {
        if (!model) {
            model = findScannerModel("AR8000");
            std::snprintf(scanTypeEnv, sizeof scanTypeEnv, "%s", "ar8000");
        }
        if (model) made = model->create(scannerPort, baud ? baud : model->defaultBaud);
    }
    if (!made) {
        const ScannerModel* none = findScannerModel("NONE");
        if (none) made = none->create(nullptr, 0.0);
        std::snprintf(scanTypeEnv, sizeof scanTypeEnv, "%s", "<fail>");
    }
    return made;
}

bool fileSourceChosen() {
    return !settings.edgeFileName.empty() || !settings.audioSpec.empty() ||
           !settings.iqSource.empty();
}

int slicerPortNumber() {
    // A recording or an audio source replaces the slicer pin; a serial port is only
    // opened for it when asked for by name.
    if (settings.trackSlicerPort.empty() && fileSourceChosen()) return 0;
    return portRule(settings.trackSlicerPort);
}

ComPort* createSlicerPort(int number) {
    if (scannerPort && scannerPort->portNumber == number) return scannerPort;
    return new (std::nothrow) ComPort(number);
}

void prepareCapture() {
    if (!slicerPort || slicerPort->portNumber < 1 || slicerPort->portNumber > 4) return;
    // Another source already feeds the ring; a second producer would corrupt it.
    if (fileSourceChosen()) return;
    lockOrStop(reinterpret_cast<const void*>(&slicerEdgeHandler), 1024);
    lockOrStop(edgeRing, sizeof edgeRing);
    lockOrStop(&ringWrite, sizeof ringWrite);
    lockOrStop(&lastEdgeCount, sizeof lastEdgeCount);
    lockOrStop(&lastEdgeStatus, sizeof lastEdgeStatus);
    lockOrStop(&statusSeenHigh, sizeof statusSeenHigh);
    lockOrStop(&statusSeenLow, sizeof statusSeenLow);
    lockOrStop(&slicerPort, sizeof slicerPort);
    lockOrStop(&slicerPinMask, sizeof slicerPinMask);
    lockOrStop(slicerPort, sizeof *slicerPort);
    slicerPort->installHandler(slicerEdgeHandler);
    slicerPort->setDtr(0);
    slicerPort->setRts(2);
    slicerPort->setInterruptEnable(8);
    slicerPort->setIrqGate(8);
}

// A rig driven through Hamlib, or the IQ receiver, needs no COM port of ours
// unless one is named.
int scannerPortNumber() {
    if ((strcasecmp(settings.trackScan.c_str(), "HAMLIB") == 0 ||
         strcasecmp(settings.trackScan.c_str(), "IQ") == 0) &&
        settings.trackScanPort.empty())
        return 0;
    // A run on a recording or on audio drives a scanner only when asked to: the
    // serial port of the default model may have something else on it.
    if (fileSourceChosen() && settings.trackScan.empty() && settings.trackScanPort.empty())
        return 0;
    return portRule(settings.trackScanPort);
}

void nameSerialDevices() {
    for (int com = 1; com <= 4; ++com) nameSerialDevice(com, settings.comDevice[com]);
}

void openScannerAndSlicer() {
    scannerPort = new (std::nothrow) ComPort(scannerPortNumber());   // 6
    int baud = baudRule();                                           // 7
    if (!scannerPort) fatalStop("Could not create comport object");  // 8

    scanTypeRule();  // 9
    // A run on a recording or on audio with no scanner asked for has none: it
    // must not show a model's name, nor mark a channel as followed.
    if (scannerPort->portNumber == 0 && fileSourceChosen() && settings.trackScan.empty())
        std::snprintf(scanTypeEnv, sizeof scanTypeEnv, "%s", "NONE");
    scanner = createScanner(baud);
    if (scanner && parkRule()) scanner->setParkFrequency(parkFrequency);  // 10

    pinRule();                                                     // 11
    slicerPort = createSlicerPort(slicerPortNumber());             // 12
    modeRule();                                                    // 13
    if (!slicerPort) fatalStop("Could not create slicer object");  // 14
    prepareCapture();                                              // 15
}

void startUp(int argc, char** argv) {
    // Before the terminal is taken over, so that a crash can give it back as it was.
    installSignalHandlers();
    // 1-4: usage, bit rate, TRACKENV, emergency and digital flags (and the Linux
    // settings: screen, sources, devices).
    readSettings(argc, argv);
    std::string missing;
    if (!openAskedForLibraries(settings, missing)) {
        std::fprintf(stderr, "callhound: %s\n", visibleText(missing).c_str());
        std::exit(1);
    }
    nameSerialDevices();
    // What a save killed half way left behind in the data folder.
    removeStaleTemporaries(".");
    // Before the screen is taken over, so that a port in use reads plainly and the
    // web view's address and token stay on the terminal (or the service's log).
    const std::string problem = openOutputs(OutputStage::beforeScreen, settings);
    if (!problem.empty()) {
        std::fprintf(stderr, "callhound: %s\n", visibleText(problem).c_str());
        std::exit(1);
    }
    chooseRenderer();
    // After the renderer: on a terminal they wait for the response line (and
    // reach standard error when the terminal is given back).
    for (const std::string& w : settingWarnings()) platformWarning(w);
    setVideoMode();  // 5
    openScannerAndSlicer();
    std::atexit(atExitCleanup);  // 16
    programEdgeTimer();
}
