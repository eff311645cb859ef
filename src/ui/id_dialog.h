// The ID prompt (a group, radio or patch ID, to edit or to hold) and the one-line
// form that edits a designation's title, priority and colour.
#pragma once

#include <cstdint>

#include "db/ids.h"

struct Designation;

struct DialogField {
    std::uint8_t fieldKind;  // 0 hexadecimal, 1 decimal, 2 text, 3 end of the form
    int size;
    const char* label;
    void (*help)();
    std::uint32_t value;
    const char* source;
    int cursor;
    std::uint16_t column;
    char editText[82];
};

constexpr int kFormFields = 5;
constexpr int kEndField = 4;

extern std::uint8_t promptKind;  // 0 group, 1 radio, 2 patch
extern DesigId promptId;
extern char promptText[8];
extern Designation* editDesignation;
extern int currentField;
extern DialogField dialogFields[kFormFields];

// kindKey is the command letter (g, i or p in either case); returns false for any
// other letter, which shows nothing.
bool openIdPrompt(int kindKey, const char* suffix);
void idPromptKey(int k);
void openEditDialog(DesigId id, int kind);
// False once the designation being edited has gone with its system.
bool editDesignationCurrent();
void showForm(char* line);
void typeIntoField(int ch);
void nextField();
void finishEdit();
void showPriorityHelp();
void showColorHelp();

// Redraws, at the next service pass, the channel lines showing an edited entry.
void markLinesShowing(const Designation* d);
