#include "ui/id_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/desig_lists.h"
#include "db/designation.h"
#include "db/id_text.h"
#include "platform/console.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"
#include "ui/menus.h"

std::uint8_t promptKind = 0;
DesigId promptId = 0;
char promptText[8] = {};
Designation* editDesignation = nullptr;
int currentField = 0;
DialogField dialogFields[kFormFields] = {
    {0, 4, "ID:", nullptr, 0, nullptr, 0, 0, {}},
    {2, 25, " Title:", nullptr, 0, nullptr, 0, 0, {}},
    {1, 2, " Prty:", showPriorityHelp, 0, nullptr, 0, 0, {}},
    {1, 2, " Color:", showColorHelp, 0, nullptr, 0, 0, {}},
    {3, 0, "", nullptr, 0, nullptr, 0, 0, {}},
};

namespace {

// What the dialog edits, to find it again: a change of system deletes the old
// TrunkSys, and its designations with it, while the dialog may still be open.
int editKind = -1;
DesigId editKey = 0;

Designation* findCurrent(int kind, DesigId id) {
    if (!trunkSys) return nullptr;
    switch (kind) {
        case 0:
            return trunkSys->groups->findOrCreate(id, 1);
        case 1:
            return trunkSys->radios->findOrCreate(id, 1);
        case 2:
            return trunkSys->patches->findOrCreate(id, 1);
        default:
            return nullptr;
    }
}

// Extended Addressing units run to 20 bits: five hex digits, seven decimal.
bool wideIds() {
    return trunkSys && trunkSys->extendedAddressing;
}
DesigId largestId() {
    return wideIds() ? 0xFFFFF : kMaxStandardId;
}

bool isHexLetter(int k) {
    return (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f');
}

// The ID as typed, or 0 when nothing readable was typed. A decimal number beyond
// 16 bits names no ID; it must not wrap around to some other one.
DesigId readPromptId() {
    const char* p = promptText;
    while (*p == ' ') ++p;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(p, &end, idsInHex() ? 16 : 10);
    if (end == p || v > largestId()) return 0;
    return static_cast<DesigId>(v);
}

void finishPrompt() {
    promptId = readPromptId();
    if (promptId == 0) {
        showMainMenu(1);
        return;
    }
    if (uiMode == HoldIdPrompt) {
        if (trunkSys) trunkSys->holdId(promptId, holdIsPatch);
        showMainMenu(1);
        return;
    }
    openEditDialog(promptId, promptKind);
}

void promptBackspace() {
    if (entryCount == 0) return;
    std::size_t len = std::strlen(promptText);
    if (entryCount <= len)
        std::memmove(promptText + entryCount - 1, promptText + entryCount, len - entryCount + 1);
    --entryCount;
    char shown[12];
    std::snprintf(shown, sizeof shown, "%-*.*s", int(entryMax), int(entryMax), promptText);
    writeAt(kMenuRow, entryColumn, kNormalColour, shown);
    setTextPosition(kMenuRow, entryColumn + entryCount);
}

// Spaces, tab, line feed, vertical tab, form feed and carriage return.
bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void formatField(DialogField& f) {
    switch (f.fieldKind) {
        case 0:
            std::snprintf(f.editText, sizeof f.editText, "%-*x", f.size, f.value);
            break;
        case 1:
            std::snprintf(f.editText, sizeof f.editText, "%-*u", f.size, f.value);
            break;
        case 2:
            std::snprintf(f.editText, sizeof f.editText, "%-*.*s", f.size, f.size,
                          f.source ? f.source : "");
            break;
        default:
            f.editText[0] = '\0';
            break;
    }
}

}  // namespace

bool openIdPrompt(int kindKey, const char* suffix) {
    const char* name = nullptr;
    DesigId def = 0;
    std::uint8_t kind = 0;
    switch (kindKey) {
        case 'g':
        case 'G':
            name = "Group";
            kind = 0;
            if (trunkSys) def = trunkSys->followedGroupId();
            break;
        case 'i':
        case 'I':
            name = "Radio";
            kind = 1;
            if (trunkSys) def = trunkSys->followedRadioId();
            break;
        case 'p':
        case 'P':
            name = "Patch";
            kind = 2;
            break;
        default:
            return false;
    }
    const bool hex = idsInHex();
    char line[160];
    if (wideIds()) {
        // Two more places for a unit of up to 20 bits.
        if (hex && def)
            std::snprintf(line, sizeof line, "%s ID: 0x%05x %-61s", name, def, suffix);
        else if (hex)
            std::snprintf(line, sizeof line, "%s ID: 0x_____ %-61s", name, suffix);
        else if (def)
            std::snprintf(line, sizeof line, "%s ID: %7u %-61s", name, def, suffix);
        else
            std::snprintf(line, sizeof line, "%s ID: _______ %-61s", name, suffix);
    } else if (hex && def)
        std::snprintf(line, sizeof line, "%s ID: 0x%04x %-63s", name, def, suffix);
    else if (hex)
        std::snprintf(line, sizeof line, "%s ID: 0x____ %-63s", name, suffix);
    else if (def)
        std::snprintf(line, sizeof line, "%s ID: %5u %-63s", name, def, suffix);
    else
        std::snprintf(line, sizeof line, "%s ID: _____ %-63s", name, suffix);
    promptKind = kind;
    writeAt(kMenuRow, 1, kLabelColour, line);
    entryColumn = hex ? 13 : 11;
    entryMax = static_cast<std::uint16_t>(wideIds() ? (hex ? 5 : 7) : (hex ? 4 : 5));
    promptId = def;
    std::memset(promptText, 0, sizeof promptText);
    if (def) std::snprintf(promptText, sizeof promptText, hex ? "%0*x" : "%*u", int(entryMax), def);
    entryCount = 0;
    setCursorShape(7);
    setTextPosition(kMenuRow, entryColumn);
    return true;
}

void idPromptKey(int k) {
    static const EntryField field{
        promptText, [](int c) { return (c >= '0' && c <= '9') || (idsInHex() && isHexLetter(c)); },
        finishPrompt, promptBackspace};
    entryFieldKey(field, k);
}

void openEditDialog(DesigId id, int kind) {
    char blank[80];
    std::snprintf(blank, sizeof blank, "%79s", "");
    writeAt(kResponseRow, 1, kLabelColour, blank);
    if (!trunkSys) {
        showMainMenu(1);
        return;
    }
    Designation* d = nullptr;
    switch (kind) {
        case 0:
            d = trunkSys->lookupGroup(id);
            break;
        case 1:
            d = trunkSys->lookupRadio(id);
            break;
        case 2:
            d = trunkSys->patches->findOrCreate(id, 0);
            break;
        default:
            return;
    }
    if (!d) return;
    editDesignation = d;
    editKind = kind;
    editKey = d->id;
    const bool hex = idsInHex();
    dialogFields[0].fieldKind = hex ? 0 : 1;
    dialogFields[0].size = wideIds() ? (hex ? 5 : 7) : (hex ? 4 : 5);
    dialogFields[0].value = d->id;
    dialogFields[1].source = d->title;
    dialogFields[2].value = d->prio;
    dialogFields[3].value = d->color;
    char line[200];
    showForm(line);
    setTextPosition(kMenuRow, dialogFields[1].column);
    uiMode = EditDialog;
    setCursorShape(7);
    currentField = 1;
}

bool editDesignationCurrent() {
    return editDesignation && findCurrent(editKind, editKey) == editDesignation;
}

void showForm(char* line) {
    line[0] = '\0';
    setTextPosition(kMenuRow, 1);
    for (DialogField& f : dialogFields) {
        if (f.fieldKind == 3) break;
        formatField(f);
        setTextColor(2);
        outText(f.label);
        std::strcat(line, f.label);
        f.column = static_cast<std::uint16_t>(std::strlen(line) + 1);
        std::strcat(line, f.editText);
        f.cursor = 0;
        setTextColor(7);
        outText(f.editText);
    }
}

void typeIntoField(int ch) {
    DialogField& f = dialogFields[currentField];
    char text[2] = {static_cast<char>(ch), '\0'};
    writeAt(kMenuRow, f.column + f.cursor, kNormalColour, text);
    f.editText[f.cursor] = static_cast<char>(ch);
    ++f.cursor;
    if (f.cursor >= f.size) nextField();
}

void nextField() {
    DialogField& f = dialogFields[currentField];
    int i = f.size - 1;
    while (i > 0 && isWhite(f.editText[i])) --i;
    f.editText[i + 1] = '\0';
    unsigned v = 0;
    if (f.fieldKind == 0 && std::sscanf(f.editText, "%x", &v) == 1) f.value = v;
    if (f.fieldKind == 1 && std::sscanf(f.editText, "%u", &v) == 1) f.value = v;

    ++currentField;
    DialogField& next = dialogFields[currentField];
    if (next.fieldKind == 3) {
        finishEdit();
        return;
    }
    if (next.help) next.help();
    setTextPosition(kMenuRow, next.column);
}

// A line showing the edited entry is redrawn at the next service pass, so the new
// title and colour appear without waiting for the next call. The call keeps the
// priority it was ranked with; the new one counts from the next call on.
void markLinesShowing(const Designation* d) {
    if (!trunkSys) return;
    for (int i = 0; i < trunkSys->channelCount; ++i) {
        ChannelRecord& r = trunkSys->channels[i];
        if (r.state < 3 || (r.destination != d && r.caller != d)) continue;
        std::uint8_t ranked = r.priority;
        r.rankChannel();  // colours from the entries as they are now
        r.priority = ranked;
    }
}

void finishEdit() {
    if (currentField < kEndField) {
        while (currentField < kEndField) nextField();
        return;
    }
    Designation* d = editDesignation;
    std::snprintf(d->title, sizeof d->title, "%.25s", dialogFields[1].editText);
    d->prio = static_cast<std::uint8_t>(dialogFields[2].value & 0xFF);
    d->color = static_cast<std::uint8_t>(dialogFields[3].value & 63);
    // The response line shows what was stored, colour 99 as the 35 it became.
    dialogFields[2].value = d->prio;
    dialogFields[3].value = d->color;
    markLinesShowing(d);

    char line[200];
    showForm(line);
    std::size_t n = std::strlen(line);
    while (n < 80) line[n++] = ' ';
    line[n] = '\0';
    writeAt(kResponseRow, 1, kNormalColour, line);
    showMainMenu(0);
}

void showPriorityHelp() {
    char line[100];
    std::snprintf(line, sizeof line, "Priority 0 Best, larger worse. > %d not scanned%29s",
                  int(scanThreshold), "");
    writeAt(kResponseRow, 1, kLabelColour, line);
}

void showColorHelp() {
    writeAt(kResponseRow, 1, kLabelColour, "Colors, +16=blink, +32=beep ");
    for (int i = 0; i < 16; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "%2d ", i);
        setTextColor(i);
        outText(n);
    }
}
