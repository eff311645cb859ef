/*
 * Turns text, key and speaker calls into changes of one shared screen model and one key queue, and
 * leaves showing them to the installed Renderer. Output moves the cursor and fills cells; nothing
 * is drawn until refreshDisplay sees that the screen's generation differs from the one last
 * presented. Keys travel the other way: a read on an empty queue polls the renderer, which adds
 * what it has through pushKey.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

#include "platform/text_safety.h"

namespace {

std::deque<int>& keyQueue() {
    static std::deque<int> q;
    return q;
}

// Starts with a NullRenderer, so renderer() has an object to return before setRenderer is called.
std::unique_ptr<Renderer>& rendererSlot() {
    static std::unique_ptr<Renderer> r = std::make_unique<NullRenderer>();
    return r;
}

SpeakerState speaker;
// All ones, so the first refreshDisplay finds a difference and draws.
std::uint64_t presentedGeneration = ~0ull;

int clampRow(int row) {
    int rows = screen().rows();
    return row < 1 ? 1 : (row > rows ? rows : row);
}
int clampCol(int col) {
    return col < 1 ? 1 : (col > Screen::kColumns ? Screen::kColumns : col);
}

// Write one character at the cursor in the given colour and advance; with
// wrap off, text reaching column 80 is cut.
void writeAtCursor(char c, std::uint8_t colour) {
    Screen& s = screen();
    // The cursor may rest one past the last column, and the wrap waits for the next character: 80
    // characters from column 1 leave it at 81, and the 81st goes to column 1 of the next row. On
    // the last row there is no scrolling, so that row is written over.
    if (s.cursorCol > Screen::kColumns) {
        if (!s.wrap) return;
        s.cursorCol = 1;
        if (s.cursorRow < s.rows()) ++s.cursorRow;
    }
    // Bytes that a terminal would take as control codes are shown as a visible
    // substitute; data files keep what they hold.
    s.put(s.cursorRow, s.cursorCol, visibleChar(c), colour);
    ++s.cursorCol;
}

}  // namespace

int setTextRows(int rows) {
    int got = renderer().requestRows(rows);
    // On failure the screen model keeps its old row count.
    if (got <= 0) return 0;
    screen().setRows(got);
    return got;
}

void setCursorShape(int shape) {
    screen().cursorShape = shape;
    ++screen().generation;
}

void setTextWrap(bool on) {
    screen().wrap = on;
}

void setTextPosition(int row, int column) {
    Screen& s = screen();
    s.cursorRow = clampRow(row);
    s.cursorCol = clampCol(column);
    ++s.generation;
}

TextPosition getTextPosition() {
    return {screen().cursorRow, screen().cursorCol};
}

void setTextColor(int colour) {
    screen().textColor = static_cast<std::uint8_t>(colour & 0x1F);
}

void outText(const char* text) {
    for (const char* p = text; *p; ++p) writeAtCursor(*p, screen().textColor);
}

void outTextN(const char* text, int n) {
    for (int i = 0; i < n && text[i]; ++i) writeAtCursor(text[i], screen().textColor);
}

void consolePutChar(int c) {
    Screen& s = screen();
    if (c == '\r') {
        s.cursorCol = 1;
        ++s.generation;
        return;
    }
    if (c == '\n') {
        // The column stays, so a new line needs \r as well. On the last row the cursor does not
        // move.
        if (s.cursorRow < s.rows()) ++s.cursorRow;
        ++s.generation;
        return;
    }
    if (c == '\b') {
        if (s.cursorCol > 1) --s.cursorCol;
        ++s.generation;
        return;
    }
    if (c == '\t') {
        // To the next multiple-of-eight column, as the PC console does.
        int next = ((s.cursorCol - 1) / 8 + 1) * 8 + 1;
        // Columns 1 to 8 go to 9; from 73 on the next stop would be 81, so the cursor is held at
        // 80.
        s.cursorCol = next > Screen::kColumns ? Screen::kColumns : next;
        ++s.generation;
        return;
    }
    if (c == '\a') {
        renderer().bell();
        return;
    }
    // The colour comes from the cell, not from textColor. The column can be 81 while a wrap is
    // pending, hence the clamp before the lookup.
    writeAtCursor(static_cast<char>(c), s.at(s.cursorRow, clampCol(s.cursorCol)).color);
}

void consolePrint(const char* format, ...) {
    // Longer output is cut to 1023 characters by vsnprintf.
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    for (const char* p = buf; *p; ++p) consolePutChar(static_cast<unsigned char>(*p));
}

bool keyHit() {
    if (keyQueue().empty()) renderer().pollKeys();
    return !keyQueue().empty();
}

int readKey() {
    if (keyQueue().empty()) renderer().pollKeys();
    if (keyQueue().empty()) return -1;
    int k = keyQueue().front();
    keyQueue().pop_front();
    return k;
}

void pushKey(int code) {
    keyQueue().push_back(code);
}
void clearKeys() {
    keyQueue().clear();
}

void speakerOn(int hz) {
    // Only the change from off to on rings and counts; a new pitch while sounding just updates hz.
    if (!speaker.on) {
        ++speaker.starts;
        renderer().bell();
    }
    speaker.on = true;
    speaker.hz = hz;
}

void speakerOff() {
    speaker.on = false;
    speaker.hz = 0;
}

const SpeakerState& speakerState() {
    return speaker;
}

void setRenderer(std::unique_ptr<Renderer> r) {
    rendererSlot() = std::move(r);
    // The new renderer has shown nothing yet, so the next refresh must draw even if the screen is
    // unchanged.
    presentedGeneration = ~0ull;
}

Renderer& renderer() {
    return *rendererSlot();
}

void refreshDisplay() {
    if (screen().generation == presentedGeneration) return;
    renderer().present(screen());
    presentedGeneration = screen().generation;
}
