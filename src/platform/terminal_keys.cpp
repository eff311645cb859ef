/*
 * Translates curses key numbers into PC key codes. Named keys are matched first, then function
 * keys by range, and what is left passes through only if it fits in one byte. The return value
 * says how many entries of out were written, so a caller must not read beyond that count.
 */
#include "platform/terminal_keys.h"

#include <curses.h>

#include "platform/console.h"

namespace {

int extended(int scanCode, int out[2]) {
    out[0] = 0;
    out[1] = scanCode;
    return 2;
}

}  // namespace

int mapTerminalKey(int k, int out[2]) {
    switch (k) {
        case KEY_UP:
            return extended(scan::kUp, out);
        case KEY_DOWN:
            return extended(scan::kDown, out);
        case KEY_LEFT:
            return extended(scan::kLeft, out);
        case KEY_RIGHT:
            return extended(scan::kRight, out);
        case KEY_IC:
            return extended(scan::kInsert, out);
        case KEY_DC:
            return extended(scan::kDelete, out);
        case KEY_HOME:
        case KEY_A1:
            return extended(scan::kHome, out);
        case KEY_END:
        case KEY_C1:
            return extended(scan::kEnd, out);
        case KEY_PPAGE:
        case KEY_A3:
            return extended(0x49, out);
        case KEY_NPAGE:
        case KEY_C3:
            return extended(0x51, out);
        case KEY_ENTER:
        case '\n':
        case '\r':
            out[0] = '\r';
            return 1;
        // Terminals differ in what Backspace sends, so all three forms become 8.
        case KEY_BACKSPACE:
        case 127:
        case 8:
            out[0] = 8;
            return 1;
        default:
            break;
    }
    // F1 to F10 have consecutive scan codes: F10 gives 0x3B + 9 = 0x44. F11 and F12 lie outside
    // that run and need their own lines.
    if (k >= KEY_F(1) && k <= KEY_F(10)) return extended(0x3B + (k - KEY_F(1)), out);
    if (k == KEY_F(11)) return extended(0x85, out);
    if (k == KEY_F(12)) return extended(0x86, out);
    if (k >= 0 && k <= 255) {
        out[0] = k;  // Tab 9, Esc 27 and every other character as it is
        return 1;
    }
    return 0;  // resize events and keys the PC keyboard has no code for
}
