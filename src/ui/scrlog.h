// The scrolling " Detail Log " window between the channel lines and row 40.
#pragma once

#include <cstdint>

class scrlog {
  public:
    scrlog(int maxrows, unsigned firstRow);
    virtual ~scrlog();
    scrlog(const scrlog&) = delete;
    scrlog& operator=(const scrlog&) = delete;

    void addLine(const char* text);
    void redraw();
    void autosize(int channelRows);
    void resize(int maxrows, unsigned firstRow);

    std::int32_t maxrows = 0;
    std::uint16_t firstRow = 0;
    char* lines = nullptr;  // maxrows lines of 80 characters, line 0 newest
};

void clearRow(int row);
void drawTitleBar(int row, const char* text);
