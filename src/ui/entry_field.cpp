#include "platform/console.h"
#include "ui/keys.h"
#include "ui/menus.h"

void entryFieldKey(const EntryField& field, int k) {
    if (field.takes(k)) {
        if (entryCount >= entryMax) return;
        field.text[entryCount] = static_cast<char>(k);
        writeAt(kMenuRow, entryColumn, kNormalColour, field.text);
        ++entryCount;
        if (entryCount >= entryMax)
            field.finish();
        else
            setTextPosition(kMenuRow, entryColumn + entryCount);
        return;
    }
    switch (k) {
        case key::kBackspace:
            if (field.backspace) field.backspace();
            break;
        case key::kTab:
        case key::kLineFeed:
        case key::kReturn:
            field.finish();
            break;
        case key::kEscape:
            showMainMenu(1);
            break;
        default:
            break;
    }
}
