#include "ui/keys.h"

#include <cstdio>
#include <cstring>

#include "decode/dispatcher.h"
#include "decode/message_decoder.h"
#include "platform/console.h"
#include "trunk/trunk_sys.h"
#include "ui/decoder_status.h"
#include "ui/id_dialog.h"
#include "ui/menus.h"

std::uint8_t uiMode = MainMenu;
std::uint8_t menuPage = 0;
std::uint8_t radioSelection = 0;
int frameIndicatorSaved = 0;
int holdIsPatch = 0;
std::uint16_t entryColumn = 0;
std::uint16_t entryMax = 0;
std::uint16_t entryCount = 0;
char entryText[3] = {};

namespace {

// Set when 0 or 14 was the last code of the queue: the next key read is the scan
// code. Waiting here for it would stop the decoder.
bool extendedPending = false;

int mapScanCode(int code) {
    switch (code) {
        case scan::kUp:
            return key::kUp;
        case scan::kDown:
            return key::kDown;
        case scan::kLeft:
            return key::kLeft;
        case scan::kRight:
            return key::kRight;
        case scan::kInsert:
            return key::kInsert;
        case scan::kDelete:
            return key::kDelete;
        case scan::kHome:
            return key::kHome;
        case scan::kEnd:
            return key::kEnd;
        default:
            return -1;
    }
}

void quitPrompt() {
    char line[100];
    std::snprintf(line, sizeof line,
                  "enter X to quit without saving, <esc> to resume, or Q to save and quit %10s",
                  "");
    showMenuLine(line, 12);
    uiMode = QuitConfirm;
}

void toggleDelay() {
    delayMessages = delayMessages != 0 ? 0 : 2 * messagesPerSecond;
}

void holdOrResume() {
    if (trunkSys->holdMode == 0)
        trunkSys->holdCurrent();
    else
        trunkSys->resumeSearch();
}

void stepHold(bool next) {
    if (trunkSys->holdMode == 0) trunkSys->holdCurrent();
    trunkSys->holdAdjacent(next ? 1 : -1);
}

void idPrompt(int letter, const char* suffix, UiMode mode) {
    if (openIdPrompt(letter, suffix)) uiMode = mode;
}

enum class After { Menu, Stay };

struct MainCommand {
    int code;
    bool needsSystem;
    After after;
    void (*run)(int code);
};

constexpr const char* kEditSuffix = "(to edit)";

// The 34 keys of the main menu. Letters come in both cases except m and M.
const MainCommand kMainCommands[] = {
    {key::kEscape, false, After::Stay, [](int) { quitPrompt(); }},
    {'q', false, After::Stay, [](int) { quitPrompt(); }},
    {'Q', false, After::Stay, [](int) { quitPrompt(); }},
    {' ', false, After::Menu, [](int) { menuPage = !menuPage; }},
    {'d', false, After::Menu, [](int) { toggleDelay(); }},
    {'D', false, After::Menu, [](int) { toggleDelay(); }},
    {'v', false, After::Menu, [](int) { verbose = !verbose; }},
    {'V', false, After::Menu, [](int) { verbose = !verbose; }},
    {'n', false, After::Menu, [](int) { seekNew = !seekNew; }},
    {'N', false, After::Menu, [](int) { seekNew = !seekNew; }},
    {'f', false, After::Menu, [](int) { setFrameIndicator(!frameIndicator); }},
    {'F', false, After::Menu, [](int) { setFrameIndicator(!frameIndicator); }},
    {'h', true, After::Menu, [](int) { holdOrResume(); }},
    {'H', true, After::Menu, [](int) { holdOrResume(); }},
    {key::kUp, true, After::Menu, [](int) { stepHold(false); }},
    {key::kDown, true, After::Menu, [](int) { stepHold(true); }},
    {'g', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'G', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'i', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'I', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'p', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'P', true, After::Stay, [](int c) { idPrompt(c, kEditSuffix, EditIdPrompt); }},
    {'m', true, After::Stay,
     [](int) {
         holdIsPatch = 0;
         idPrompt('g', "(to hold - use upper-case 'M' for Patch Hold)", HoldIdPrompt);
     }},
    {'M', true, After::Stay,
     [](int) {
         holdIsPatch = 1;
         idPrompt('p', "(to hold - use lower-case 'm' for Group Hold)", HoldIdPrompt);
     }},
    {'s', true, After::Stay, [](int) { trunkSys->saveDatabase(); }},
    {'S', true, After::Stay, [](int) { trunkSys->saveDatabase(); }},
    {'r', false, After::Stay,
     [](int) {
         radioSelection = 0;
         showRadioMenu();
         uiMode = RadioMenu;
     }},
    {'R', false, After::Stay,
     [](int) {
         radioSelection = 0;
         showRadioMenu();
         uiMode = RadioMenu;
     }},
    {'c', false, After::Stay,
     [](int) {
         frameIndicatorSaved = frameIndicator;
         showSlicerMenu();
         uiMode = SlicerMenu;
     }},
    {'C', false, After::Stay,
     [](int) {
         frameIndicatorSaved = frameIndicator;
         showSlicerMenu();
         uiMode = SlicerMenu;
     }},
    {'o', false, After::Stay,
     [](int) {
         showOptionsMenu();
         uiMode = OptionsMenu;
     }},
    {'O', false, After::Stay,
     [](int) {
         showOptionsMenu();
         uiMode = OptionsMenu;
     }},
    {'t', false, After::Stay, [](int) { openThresholdEntry(); }},
    {'T', false, After::Stay, [](int) { openThresholdEntry(); }},
};
static_assert(sizeof kMainCommands / sizeof kMainCommands[0] == 34);

}  // namespace

void showMenuLine(const char* text, int colour) {
    char line[80];
    std::snprintf(line, sizeof line, "%-79.79s", text);
    writeAt(kMenuRow, 1, colour, line);
}

void setFrameIndicator(bool on) {
    if (!on) {
        frameIndicator = 0;
        writeAt(1, 51, 7, "  ");
        return;
    }
    frameIndicator = 1;
    int sync = currentDecoder() ? currentDecoder()->frameSync : 0;
    frameSyncShown = !sync;
}

void mainMenuKey(int k) {
    if (k < 0x1B || k > key::kDown) return;
    for (const MainCommand& c : kMainCommands) {
        if (c.code != k) continue;
        if (c.needsSystem && !trunkSys) return;
        c.run(k);
        if (c.after == After::Menu) showMainMenu(1);
        return;
    }
}

void showMainMenu(int clearResponse) {
    setCursorShape(0x2000);
    char line[100];
    if (menuPage == 0) {
        bool holding = trunkSys && trunkSys->holdMode != 0;
        std::snprintf(line, sizeof line,
                      "%c=Delay I,G,P=edit %c=Verbose %c=seekNew m,M=manhold %c=Hold/srch "
                      "space=More",
                      delayMessages ? 'D' : 'd', verbose ? 'V' : 'v', seekNew ? 'N' : 'n',
                      holding ? 'H' : 'h');
    } else {
        std::snprintf(line, sizeof line,
                      "%c=FrmInd Radio Save ESC,Q=QuitMenu Cfg Options Thresh space=More",
                      frameIndicator ? 'F' : 'f');
    }
    showMenuLine(line, 2);
    uiMode = MainMenu;
    if (clearResponse) {
        char blank[80];
        std::snprintf(blank, sizeof blank, "%79s", "");
        writeAt(kResponseRow, 1, kLabelColour, blank);
    }
}

void handleKey() {
    int k = readKey();
    if (k < 0) return;
    if (extendedPending || k == 0 || k == 14) {
        if (!extendedPending) {
            k = readKey();
            if (k < 0) {
                extendedPending = true;
                return;
            }
        }
        extendedPending = false;
        k = mapScanCode(k);
        if (k < 0) return;
    }
    switch (uiMode) {
        case MainMenu:
            mainMenuKey(k);
            break;
        case EditIdPrompt:
        case HoldIdPrompt:
            idPromptKey(k);
            break;
        case RadioMenu:
            radioMenuKey(k);
            break;
        case EditDialog:
            editDialogKey(k);
            break;
        case SlicerMenu:
            slicerMenuKey(k);
            break;
        case OptionsMenu:
            optionsMenuKey(k);
            break;
        case QuitConfirm:
            quitConfirmKey(k);
            break;
        case ThresholdEntry:
            thresholdKey(k);
            break;
        default:
            break;
    }
}
