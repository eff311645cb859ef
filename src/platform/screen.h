// The text screen the program draws on: 80 columns by the rows obtained, each
// cell a character and a colour byte. Renderers show it; tests and the dump
// read it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ScreenCell {
    char ch = ' ';
    std::uint8_t color = 7;  // bits 0-3 foreground, bit 4 blink
};

class Screen {
  public:
    static constexpr int kColumns = 80;

    explicit Screen(int rows = 25);

    void setRows(int rows);
    int rows() const { return rows_; }

    // 1-based; out-of-range writes are dropped.
    void put(int row, int col, char ch, std::uint8_t color);
    const ScreenCell& at(int row, int col) const;

    // The 80 characters of a row, trailing blanks kept.
    std::string rowText(int row) const;
    // 80 colour codes of a row, one hexadecimal digit per cell (blink as upper nibble
    // is dropped; see colourText).
    std::string rowColours(int row) const;

    // Whole screen as text lines; the coloured form adds, under every row, a row of
    // colour digits ('0'-'9','a'-'f' for the foreground, upper-case when blinking).
    void dumpText(std::FILE* out) const;
    void dumpColour(std::FILE* out) const;
    bool dumpToFile(const std::string& path) const;

    // Cursor and attributes of the console stand-in.
    int cursorRow = 1;
    int cursorCol = 1;
    std::uint8_t textColor = 7;
    int cursorShape = 0x0707;
    bool wrap = true;
    // Bumped on every change so renderers can skip unchanged frames.
    std::uint64_t generation = 0;

  private:
    int rows_;
    std::vector<ScreenCell> cells_;
};

// The one program-wide screen.
Screen& screen();
