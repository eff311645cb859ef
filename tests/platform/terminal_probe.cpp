// Run by the terminal renderer tests under a pseudo-terminal: asks for 43 rows,
// draws, reports the rows and the keys it got to the file named first, then
// quits normally or (mode "fatal") through fatalStop. Modes "block" and "line"
// show the hidden cursor again in that shape before drawing; mode "pc" draws
// bytes of the PC character set.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/console.h"
#include "platform/console_setup.h"
#include "startup/fatal_stop.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 2;
    const char* screenSetting = std::getenv("TRACKSCREEN");
    const char* term = std::getenv("TERM");
    bool terminal =
        selectRenderer(screenSetting && strcasecmp(screenSetting, "none") == 0, term ? term : "");
    int rows = setTextRows(43);
    setCursorShape(0x2000);
    setTextWrap(false);
    std::fprintf(out, "terminal %d rows %d\n", terminal ? 1 : 0, rows);
    std::fflush(out);
    setTextPosition(2, 5);
    setTextColor(12 | 0x10);
    outText("HELLO");
    refreshDisplay();
    // Modes "block" and "line": the hidden cursor shown again in that shape, as
    // the threshold entry and the dialogs do, between HELLO and DONE.
    // Mode "pc": bytes of the PC character set, as old ID files hold titles.
    if (std::strcmp(argv[2], "pc") == 0) {
        outText(" [\x82t\xB3\xE1]");
        refreshDisplay();
    }
    const bool block = std::strcmp(argv[2], "block") == 0;
    if (block || std::strcmp(argv[2], "line") == 0) {
        setCursorShape(block ? 7 : 0x0607);
        outText(" SHOWN");
        refreshDisplay();
        outText(" DONE");
        refreshDisplay();
    }
    if (std::strcmp(argv[2], "fatal") == 0) fatalStop("Probe stopped");
    std::fprintf(out, "keys");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (!keyHit()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        int k = readKey();
        std::fprintf(out, " %d", k);
        if (k == 'q') break;
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    setCursorShape(0x0707);
    setTextWrap(true);
    setTextRows(25);
    return 0;
}
