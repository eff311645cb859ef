#include "ui/screen_layout.h"

#include <cstdio>

#include "platform/console.h"

void writeAt(int row, int column, int colour, const char* text) {
    setTextPosition(row, column);
    setTextColor(colour);
    outText(text);
}

void showResponseLine(const std::string& text, int colour) {
    constexpr std::size_t kWidth = 79;  // column 80 is never written by lines
    std::string shown = text.size() > kWidth ? text.substr(0, kWidth - 3) + "..." : text;
    char line[kWidth + 1];
    std::snprintf(line, sizeof line, "%-79.79s", shown.c_str());
    writeAt(kResponseRow, 1, colour, line);
}
