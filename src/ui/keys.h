// Key commands and menus.
#pragma once

#include <cstdint>

enum UiMode : std::uint8_t {
    MainMenu = 0,
    EditIdPrompt = 1,
    RadioMenu = 2,
    EditDialog = 3,
    HoldIdPrompt = 4,
    SlicerMenu = 5,
    OptionsMenu = 6,
    QuitConfirm = 7,
    ThresholdEntry = 8,
};

extern std::uint8_t uiMode;

void handleKey();
void showMainMenu(int clearResponse);
const char* optionLetters();
void applyOptionLetters(const char* text);
