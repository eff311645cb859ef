// Keys of the ID edit dialog: they act on the current field of the form.
#include <cstring>

#include "platform/console.h"
#include "ui/id_dialog.h"
#include "ui/keys.h"
#include "ui/menus.h"

namespace {

bool isHexDigit(int k) {
    return (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f');
}

// Commas and double quotes would break the ID file lines a title is saved in.
bool accepts(const DialogField& f, int k) {
    // Kinds 0, 1 and 2 are hex, decimal and text fields. The closing entry of the form has kind 3
    // and takes no characters.
    switch (f.fieldKind) {
        case 0:
            return isHexDigit(k);
        case 1:
            return k >= '0' && k <= '9';
        case 2:
            return k >= 0x20 && k <= 0x7E && k != ',' && k != '"';
        default:
            return false;
    }
}

// showForm works out the column where a field's text starts, so the cursor offset adds straight to
// it: column 15 with cursor 3 gives 18.
void placeCursor(const DialogField& f) {
    setTextPosition(kMenuRow, f.column + f.cursor);
}

void rewrite(const DialogField& f) {
    writeAt(kMenuRow, f.column, kNormalColour, f.editText);
    placeCursor(f);
}

void backspace(DialogField& f) {
    if (f.cursor == 0) return;
    char* t = f.editText;
    int last = f.size - 1;
    // The text keeps its full width. With size 4, cursor 2 and "12AB", the "AB" moves left and a
    // blank fills the end: "1AB ", cursor 1.
    std::memmove(t + f.cursor - 1, t + f.cursor, static_cast<std::size_t>(last - f.cursor + 1));
    t[last] = ' ';
    --f.cursor;
    rewrite(f);
}

void deleteAtCursor(DialogField& f) {
    char* t = f.editText;
    int last = f.size - 1;
    if (f.cursor < last)
        std::memmove(t + f.cursor, t + f.cursor + 1, static_cast<std::size_t>(last - f.cursor));
    t[last] = ' ';
    rewrite(f);
}

void insertAtCursor(DialogField& f) {
    int last = f.size - 1;
    // A blank opens under the cursor and the last character drops out: "12AB" with cursor 1
    // becomes "1 2A". On the last place nothing can shift.
    if (f.cursor >= last) return;
    char* t = f.editText;
    std::memmove(t + f.cursor + 1, t + f.cursor, static_cast<std::size_t>(last - f.cursor));
    t[f.cursor] = ' ';
    rewrite(f);
}

}  // namespace

void editDialogKey(int k) {
    // A stored edit leaves currentField at the end entry, so further keys do nothing here until
    // openEditDialog sets it again.
    if (currentField < 0 || currentField >= kEndField) return;
    if (!editDesignationCurrent()) {
        showMainMenu(1);  // its system was replaced: nothing left to store into
        return;
    }
    DialogField& f = dialogFields[currentField];
    switch (k) {
        case key::kEscape:
            // Typed text lives in the form until finishEdit stores it, so leaving here keeps the
            // entry as it was.
            showMainMenu(1);
            return;
        case key::kTab:
            nextField();
            return;
        case key::kLineFeed:
        case key::kReturn:
            finishEdit();
            return;
        case key::kRight:
            if (f.cursor + 1 >= f.size) {
                nextField();
                return;
            }
            ++f.cursor;
            placeCursor(f);
            return;
        case key::kLeft:
            if (f.cursor == 0) return;
            --f.cursor;
            placeCursor(f);
            return;
        case key::kBackspace:
            backspace(f);
            return;
        case key::kDelete:
            deleteAtCursor(f);
            return;
        case key::kInsert:
            insertAtCursor(f);
            return;
        default:
            // typeIntoField checks nothing itself, so unsuitable keys must be stopped here.
            if (accepts(f, k)) typeIntoField(k);
            return;
    }
}
