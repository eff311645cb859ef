#include "ui/screen_layout.h"

#include "platform/console.h"

void writeAt(int row, int column, int colour, const char* text) {
    setTextPosition(row, column);
    setTextColor(colour);
    outText(text);
}
