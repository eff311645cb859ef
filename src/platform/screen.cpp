/*
 * Keeps the cells in one vector, row after row, so row 2, column 1 is index 80. Reads for the row
 * strings go through at, and both dumps are built from those strings; put and setRows raise
 * generation.
 */
#include "platform/screen.h"

Screen::Screen(int rows) : rows_(rows), cells_(static_cast<size_t>(rows) * kColumns) {}

void Screen::setRows(int rows) {
    if (rows < 1) rows = 1;
    std::vector<ScreenCell> next(static_cast<size_t>(rows) * kColumns);
    // Copies the rows both sizes have: going from 25 to 50 keeps 25 and leaves the rest blank.
    for (int r = 0; r < rows && r < rows_; ++r)
        for (int c = 0; c < kColumns; ++c) next[r * kColumns + c] = cells_[r * kColumns + c];
    cells_.swap(next);
    rows_ = rows;
    if (cursorRow > rows_) cursorRow = rows_;
    ++generation;
}

void Screen::put(int row, int col, char ch, std::uint8_t color) {
    if (row < 1 || row > rows_ || col < 1 || col > kColumns) return;
    ScreenCell& cell = cells_[(row - 1) * kColumns + (col - 1)];
    cell.ch = ch;
    cell.color = color;
    ++generation;
}

const ScreenCell& Screen::at(int row, int col) const {
    // Static, so the reference returned for a position off the screen stays valid.
    static const ScreenCell blank;
    if (row < 1 || row > rows_ || col < 1 || col > kColumns) return blank;
    return cells_[(row - 1) * kColumns + (col - 1)];
}

std::string Screen::rowText(int row) const {
    std::string s(kColumns, ' ');
    for (int c = 1; c <= kColumns; ++c) s[c - 1] = at(row, c).ch;
    return s;
}

static char colourDigit(std::uint8_t color) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    // 0x0C gives 'c' and the blinking 0x1C gives 'C'; bits above 4 are ignored.
    return (color & 0x10) ? upper[color & 15] : lower[color & 15];
}

std::string Screen::rowColours(int row) const {
    std::string s(kColumns, '7');
    for (int c = 1; c <= kColumns; ++c) s[c - 1] = colourDigit(at(row, c).color);
    return s;
}

void Screen::dumpText(std::FILE* out) const {
    for (int r = 1; r <= rows_; ++r) {
        std::string line = rowText(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// Rows are not trimmed here, so each colour digit stands under its character.
void Screen::dumpColour(std::FILE* out) const {
    for (int r = 1; r <= rows_; ++r)
        std::fprintf(out, "%s\n%s\n", rowText(r).c_str(), rowColours(r).c_str());
}

bool Screen::dumpToFile(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    dumpText(f);
    // Closing flushes the buffer, so a full disk can show up here; the result is kept while the
    // colour file is still written.
    bool ok = std::fclose(f) == 0;
    std::string colourPath = path + ".colour";
    std::FILE* c = std::fopen(colourPath.c_str(), "w");
    if (!c) return false;
    dumpColour(c);
    return std::fclose(c) == 0 && ok;
}

Screen& screen() {
    static Screen s(25);
    return s;
}
