// The radio, slicer and options menus and the quit confirmation.
#include "ui/menus.h"

#include <cstdio>
#include <cstdlib>

#include "db/option_line.h"
#include "decode/dispatcher.h"
#include "decode/polarity.h"
#include "scanner/scanner.h"
#include "startup/settings.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"
#include "ui/scrlog.h"

namespace {

bool isQuitKey(int k) {
    return k == key::kEscape || k == 'q' || k == 'Q';
}

int raised(int level) {
    return level > 250 ? 255 : level + 5;
}

int lowered(int level) {
    return level < 5 ? 0 : level - 5;
}

void changeLevel(bool up) {
    if (!scanner) return;
    if (radioSelection == 0) {
        scanner->volume = up ? raised(scanner->volume) : lowered(scanner->volume);
        scanner->setVolume(scanner->volume);
    } else {
        scanner->squelch = up ? raised(scanner->squelch) : lowered(scanner->squelch);
        scanner->setSquelch(scanner->squelch);
    }
}

const char* pinName(std::uint8_t mask) {
    if (mask == 0x10) return "CTS";
    if (mask == 0x20) return "DSR";
    return "DCD";
}

std::uint8_t nextPin(std::uint8_t mask) {
    switch (mask) {
        case 0x10:
            return 0x20;
        case 0x20:
            return 0x80;
        case 0x80:
            return 0x10;
        default:
            return mask;
    }
}

}  // namespace

void showRadioMenu() {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%c=Volume (%d), %c=Squelch (%d), +=Increment, -=Decrement, <esc>,Q=MainMenu%40s",
                  radioSelection == 0 ? 'V' : 'v', scanner ? int(scanner->volume) : 0,
                  radioSelection == 1 ? 'S' : 's', scanner ? int(scanner->squelch) : 0, "");
    showMenuLine(line, 2);
}

void radioMenuKey(int k) {
    if (isQuitKey(k)) {
        showMainMenu(1);
        return;
    }
    switch (k) {
        case 'v':
        case 'V':
            radioSelection = 0;
            break;
        case 's':
        case 'S':
            radioSelection = 1;
            break;
        case '+':
            changeLevel(true);
            break;
        case '-':
            changeLevel(false);
            break;
        default:
            return;
    }
    showRadioMenu();
}

void showSlicerMenu() {
    if (!frameIndicator) setFrameIndicator(true);
    char line[160];
    std::snprintf(line, sizeof line,
                  "m=change slicer mode[%s], p=change slicer pin[%s], <esc>,Q=MainMenu%20s",
                  slicerInvert ? "INVERT" : "NORMAL", pinName(slicerPinMask.load()), "");
    showMenuLine(line, 2);
}

void slicerMenuKey(int k) {
    if (isQuitKey(k)) {
        if (frameIndicatorSaved == 0) setFrameIndicator(false);
        showMainMenu(1);
        return;
    }
    switch (k) {
        case 'm':
        case 'M':
            togglePolarity();
            break;
        case 'p':
        case 'P':
            slicerPinMask.store(nextPin(slicerPinMask.load()));
            break;
        default:
            return;
    }
    showSlicerMenu();
}

void showOptionsMenu() {
    char line[80];
    std::snprintf(line, sizeof line, "%-*.*s", 79, 79, options.optionText());
    writeAt(kMenuRow, 1, kLabelColour, line);
}

void optionsMenuKey(int k) {
    if (isQuitKey(k)) {
        showMainMenu(1);
        return;
    }
    switch (k) {
        case 'a':
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'l':
        case 'n':
        case 'p':
        case 's':
            break;
        default:
            return;
    }
    options.stepOption(static_cast<char>(k));
    showOptionsMenu();
    // The new log order shows at once.
    if (k == 's' && trunkSys && trunkSys->detailLog) trunkSys->detailLog->redraw();
}

void quitConfirmKey(int k) {
    switch (k) {
        case 'X':
        case 'x':
            if (trunkSys) trunkSys->disableSaving();
            std::exit(0);
        case 'Q':
        case 'q':
            // The exit clean-up deletes the system, which writes its files.
            std::exit(0);
        case key::kEscape:
            showMainMenu(1);
            break;
        default:
            break;
    }
}
