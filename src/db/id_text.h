// Group, radio and patch numbers as the screen, the page log and the ID files show
// them: in the base of the Fmt display option.
#pragma once

#include "db/ids.h"
#include "db/option_line.h"

// True while ids are shown and typed in hexadecimal.
inline bool idsInHex() {
    return options.optionCode('f') == 'v';
}

enum class IdPad {
    None,     // hexadecimal in four digits or more, decimal as it is
    Decimal,  // as None, but decimal right-aligned in five columns
    Both,     // hexadecimal and decimal right-aligned in five columns
};

// The text is kept in the value, so several can be used in one expression.
struct IdText {
    char text[12];  // "4294967295" and its end
    const char* c_str() const { return text; }
};

IdText formatId(DesigId id, IdPad pad = IdPad::None);
