// The inline entry of the scan threshold on row 42.
#include <cstdio>

#include "platform/console.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"
#include "ui/menus.h"

namespace {

void showEntry() {
    writeAt(kMenuRow, entryColumn, kNormalColour, entryText);
}

void commitThreshold() {
    unsigned value = 0;
    if (std::sscanf(entryText, "%u", &value) != 1) {
        showMainMenu(1);
        return;
    }
    scanThreshold = static_cast<std::uint8_t>(value);
    char line[100];
    std::snprintf(line, sizeof line,
                  "Scan Threshold set. Audio will not be monitored for prty > %u    ",
                  unsigned(scanThreshold));
    writeAt(kResponseRow, 1, kLabelColour, line);
    showMainMenu(0);
}

}  // namespace

void openThresholdEntry() {
    char line[100];
    std::snprintf(
        line, sizeof line,
        "set scan threshold: priority <= %02u can be monitored                           ",
        unsigned(scanThreshold));
    writeAt(kMenuRow, 1, kLabelColour, line);
    std::snprintf(entryText, sizeof entryText, "%02u", unsigned(scanThreshold % 100));
    entryColumn = 33;
    entryMax = 2;
    entryCount = 0;
    showEntry();
    setCursorShape(7);
    setTextPosition(kMenuRow, entryColumn);
    uiMode = ThresholdEntry;
}

void thresholdKey(int k) {
    static const EntryField field{entryText,
                                  [](int c) { return (c >= '0' && c <= '9') || c == ' '; },
                                  commitThreshold, nullptr};
    entryFieldKey(field, k);
}
