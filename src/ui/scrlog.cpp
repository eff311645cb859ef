#include "ui/scrlog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/option_line.h"
#include "platform/console.h"
#include "startup/fatal_stop.h"

namespace {

constexpr int kLineWidth = 80;
constexpr int kShownWidth = 79;  // column 80 is never written by lines
constexpr int kLastRow = 40;
constexpr const char* kTitle = " Detail Log ";

void checkParameters(int maxrows, unsigned firstRow) {
    if (maxrows < 2 || maxrows > 40) fatalStop("screenlog parms - bad maxrows");
    if (firstRow < 1 || firstRow + maxrows >= 48) fatalStop("screenlog parms - bad first row");
}

}  // namespace

scrlog::scrlog(int rows, unsigned first) {
    checkParameters(rows, first);
    maxrows = rows;
    firstRow = static_cast<std::uint16_t>(first);
    // One spare line beyond the window, as the buffer has always been sized.
    lines = static_cast<char*>(std::malloc(static_cast<std::size_t>(maxrows + 1) * kLineWidth));
    if (!lines) fatalStop("alloc of scrlog buffer failed");
    std::memset(lines, ' ', static_cast<std::size_t>(maxrows) * kLineWidth);
    drawTitleBar(firstRow - 1, kTitle);
    redraw();
}

scrlog::~scrlog() {
    if (!lines) return;
    clearRow(firstRow - 1);
    clearRow(firstRow);
    std::free(lines);
}

void scrlog::addLine(const char* text) {
    char line[kLineWidth];
    std::size_t n = strnlen(text, kLineWidth);
    std::memcpy(line, text, n);
    std::memset(line + n, ' ', kLineWidth - n);
    for (int i = 0; i < maxrows; ++i)
        if (std::memcmp(lines + i * kLineWidth, line, kLineWidth) == 0) return;
    std::memmove(lines + kLineWidth, lines, static_cast<std::size_t>(maxrows - 1) * kLineWidth);
    std::memcpy(lines, line, kLineWidth);
    redraw();
}

void scrlog::redraw() {
    setTextColor(7);
    bool newestAtBottom = options.optionCode('s') == 'n';
    for (int i = 0; i < maxrows; ++i) {
        int line = newestAtBottom ? maxrows - 1 - i : i;
        setTextPosition(firstRow + i, 1);
        outTextN(lines + line * kLineWidth, kShownWidth);
    }
}

void scrlog::autosize(int channelRows) {
    int n = channelRows < 0 ? 0 : channelRows;
    // Kept in int: a huge count must be refused, not wrapped into a small row.
    int newFirst = n + 8;
    int newRows = kLastRow + 1 - newFirst;
    if (newRows < 5) fatalStop("scrlog::autosize problem");
    if (newFirst == firstRow) return;
    resize(newRows, static_cast<unsigned>(newFirst));
}

void scrlog::resize(int rows, unsigned first) {
    checkParameters(rows, first);
    void* grown = std::realloc(lines, static_cast<std::size_t>(rows + 1) * kLineWidth);
    if (!grown) fatalStop("realloc of scrlog buffer failed");
    lines = static_cast<char*>(grown);
    clearRow(firstRow - 1);
    clearRow(firstRow);
    firstRow = static_cast<std::uint16_t>(first);
    if (rows > maxrows)
        std::memset(lines + maxrows * kLineWidth, ' ',
                    static_cast<std::size_t>(rows - maxrows) * kLineWidth);
    maxrows = rows;
    drawTitleBar(firstRow - 1, kTitle);
    redraw();
}

void clearRow(int row) {
    static char blank[kLineWidth + 1];
    if (blank[0] != ' ') std::memset(blank, ' ', kLineWidth);
    setTextPosition(row, 1);
    outTextN(blank, kLineWidth);
}

void drawTitleBar(int row, const char* text) {
    static const char kDashes[] =
        "-------------------------------------------------------------------------------";
    char bar[kShownWidth + 1];
    int length = static_cast<int>(std::strlen(text));
    int written;
    if (length < kShownWidth) {
        int left = (kShownWidth - length) / 2;
        int right = kShownWidth - length - left;
        written = std::snprintf(bar, sizeof bar, "%-*.*s%s%-*.*s", left, left, kDashes, text, right,
                                right, kDashes);
    } else {
        written = std::snprintf(bar, sizeof bar, "%-*.*s", kShownWidth, kShownWidth, text);
    }
    if (written < 0) bar[0] = '\0';
    setTextPosition(row, 1);
    setTextColor(2);
    outText(bar);
}
