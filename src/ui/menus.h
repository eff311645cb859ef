// State and helpers of the key commands shared by the menus, the threshold entry
// and the ID dialog.
#pragma once

#include <cstdint>

#include "ui/screen_layout.h"

// Codes handleKey hands on: plain keys as read, extended keys (read as 0 or 14
// followed by a scan code) mapped above the character range.
namespace key {
constexpr int kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13, kEscape = 27;
constexpr int kUp = 0x200, kDown = 0x201, kLeft = 0x202, kRight = 0x204;
constexpr int kInsert = 0x205, kDelete = 0x206, kHome = 0x207, kEnd = 0x208;
}  // namespace key

extern std::uint8_t menuPage;
extern std::uint8_t radioSelection;  // 0 volume, 1 squelch
extern int frameIndicatorSaved;
extern int holdIsPatch;
// The inline entry on row 42 (threshold, or the ID prompt's digits).
extern std::uint16_t entryColumn;
extern std::uint16_t entryMax;
extern std::uint16_t entryCount;
extern char entryText[3];

// One key of the inline entry: a key the entry `takes` is typed into `text` at
// entryCount and drawn, and a full entry is finished; Tab and Enter finish it,
// Escape goes back to the main menu, Backspace calls `backspace` (none: ignored).
struct EntryField {
    char* text;
    bool (*takes)(int k);
    void (*finish)();
    void (*backspace)();
};
void entryFieldKey(const EntryField& field, int k);

void showRadioMenu();
void showSlicerMenu();
void showOptionsMenu();
// The f key: switching off blanks row 1, columns 51-52; switching on makes the
// main loop redraw the indicator at its next update.
void setFrameIndicator(bool on);
// Row 42, column 1: the text cut to 79 characters, in the given colour.
void showMenuLine(const char* text, int colour);

// Keys of one mode each.
void mainMenuKey(int k);
void radioMenuKey(int k);
void slicerMenuKey(int k);
void optionsMenuKey(int k);
void quitConfirmKey(int k);
void openThresholdEntry();
void thresholdKey(int k);
void editDialogKey(int k);
