/*
 * Shows the screen model on a terminal through curses and feeds its keys to the console's queue.
 * makeTerminalRenderer hands out a renderer only after start() has set curses up; until then, and
 * after restore(), running_ is false and the drawing and key methods do nothing. present copies
 * the whole model and leaves it to curses to send the differences. Resize requests and cursor
 * styles bypass curses, so the class remembers what it changed, and restore() undoes that from the
 * destructor or at exit.
 */
#include "platform/ncurses_renderer.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/platform_messages.h"
#include "platform/terminal_keys.h"
#include "platform/text_safety.h"

namespace {

// PC colour order (blue before red) to curses colour numbers.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// On failure rows and cols are left untouched.
bool windowSize(int& rows, int& cols) {
    winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

// Straight to the terminal, past curses: the resize request and cursor styles
// are not in terminfo.
void sendControl(const std::string& s) {
    // Text still buffered in stdout must reach the terminal before these bytes.
    std::fflush(stdout);
    ssize_t r = ::write(STDOUT_FILENO, s.data(), s.size());
    (void)r;
}

bool cursorStylesKnown(const std::string& terminalType) {
    const char* t = terminalType.c_str();
    // Compared as prefixes, so xterm-256color matches xterm.
    for (const char* p : {"xterm", "screen", "tmux", "rxvt", "vte", "alacritty", "foot", "kitty"})
        if (std::strncmp(t, p, std::strlen(p)) == 0) return true;
    return false;
}

class NcursesRenderer;
// The renderer that holds the terminal, for the exit handler; restore() clears it.
NcursesRenderer* active = nullptr;

class NcursesRenderer : public Renderer {
  public:
    explicit NcursesRenderer(std::string terminalType) : terminalType_(std::move(terminalType)) {}
    bool start() {
        // Taken before any resize, as this is the size restore() goes back to.
        haveOriginal_ = windowSize(origRows_, origCols_);
        // The terminal's character set, so that bytes above 0x7F can be drawn as
        // the PC characters they are where it takes Unicode.
        std::setlocale(LC_CTYPE, "");
        unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        // Keys come from the terminal even when standard input carries audio (a
        // pipe from rtl_fm): then from the controlling terminal itself.
        keys_ = stdin;
        if (!isatty(STDIN_FILENO)) {
            // O_NOCTTY keeps the open from changing the controlling terminal. With none to open,
            // start fails and the caller goes headless.
            int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            keys_ = fdopen(fd, "r");
            if (!keys_) {
                ::close(fd);
                return false;
            }
            ownKeys_ = true;
        }
        // newterm returns null on failure, where initscr would end the program.
        term_ = newterm(nullptr, stdout, keys_);
        if (!term_) {
            closeKeys();
            return false;
        }
        set_term(term_);
        running_ = true;
        cbreak();
        noecho();
        nonl();  // Enter arrives as \r
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        // Milliseconds to wait after an Escape byte before taking it as the Esc key and not the
        // start of a key sequence.
        set_escdelay(25);
        if (has_colors()) {
            start_color();
            // More than 16 pairs are needed because pair 0 is reserved by curses and the colours
            // use pairs 1 to 16.
            colours16_ = COLORS >= 16 && COLOR_PAIRS > 16;
            int pairs = colours16_ ? 16 : 8;
            // Pair i + 1 holds PC colour i on black. PC blue, 1, is in pair 2; with 16 colours,
            // light blue, 9, is in pair 10 as curses colour COLOR_BLUE + 8.
            for (int i = 0; i < pairs; ++i)
                init_pair(i + 1, colours16_ && i >= 8 ? kPcToCurses[i - 8] + 8 : kPcToCurses[i & 7],
                          COLOR_BLACK);
        }
        cursorStyles_ = cursorStylesKnown(terminalType_);
        // Warnings printed now would spoil the curses screen; restore() releases them.
        holdPlatformWarnings();
        active = this;
        static bool registered = false;
        // The handler is registered once however many renderers are started, and goes through
        // active, so it does not touch a destroyed one.
        if (!registered) {
            registered = true;
            std::atexit([] {
                if (active) active->restore();
            });
        }
        return true;
    }

    ~NcursesRenderer() override {
        // Curses must let go of the terminal before its key stream is closed.
        restore();
        closeKeys();
    }

    int requestRows(int rows) override {
        if (!running_) return 0;
        int have = 0, cols = 0;
        // The size cannot be read, so the request is taken as granted.
        if (!windowSize(have, cols)) return rows;
        // 25 rows undo an earlier resize, or leave the terminal alone if there was none. Other
        // counts ask for a resize when the height differs or there are fewer than 80 columns.
        if (rows == 25 && resized_) {
            // The PC's standard mode: the terminal's own size.
            resizeTo(origRows_, origCols_);
            resized_ = false;
        } else if (rows != 25 && (have != rows || cols < 80)) {
            resizeTo(rows, cols < 80 ? 80 : cols);
            resized_ = true;
        }
        // Read again because the terminal may have ignored the request. The smaller count is
        // returned: 43 rows asked on a terminal that stays at 30 give 30.
        windowSize(have, cols);
        resizeterm(have, cols);
        // Forces a full repaint, since the terminal's contents after a resize are not known.
        clearok(curscr, TRUE);
        return have < rows ? have : rows;
    }

    void present(const Screen& s) override {
        if (!running_) return;
        // A terminal smaller than the model shows its top left part.
        int rows = s.rows() < LINES ? s.rows() : LINES;
        int cols = Screen::kColumns < COLS ? Screen::kColumns : COLS;
        // Going from 50 rows to 25 would otherwise leave the lower rows on display.
        if (s.rows() != drawnRows_) {
            erase();
            drawnRows_ = s.rows();
        }
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) {
                const ScreenCell& cell = s.at(r, c);
                const auto byte = static_cast<unsigned char>(cell.ch);
                // 0 sends the byte down the plain path below: ASCII, a terminal without UTF-8, or
                // no conversion.
                const wchar_t wide = unicode_ && byte >= 0x80 ? cp437Char(byte) : 0;
                if (wide != 0) {
                    const chtype a = attributes(cell.color);
                    const wchar_t text[2] = {wide, 0};
                    cchar_t cc;
                    // setcchar takes the colour pair apart from the other attributes, so it is
                    // split out of the chtype.
                    setcchar(&cc, text, a & ~A_COLOR, static_cast<short>(PAIR_NUMBER(a)), nullptr);
                    mvadd_wch(r - 1, c - 1, &cc);
                    continue;
                }
                // Unsigned first: a negative char would spread its sign into the attribute bits.
                chtype ch = static_cast<unsigned char>(asciiChar(cell.ch));
                mvaddch(r - 1, c - 1, ch | attributes(cell.color));
            }
        showCursor(s.cursorShape);
        // The model's cursor can stand at column 81 after a full line, or outside a small
        // terminal.
        int row = s.cursorRow < 1 ? 1 : (s.cursorRow > rows ? rows : s.cursorRow);
        int col = s.cursorCol < 1 ? 1 : (s.cursorCol > cols ? cols : s.cursorCol);
        move(row - 1, col - 1);
        refresh();
    }

    void pollKeys() override {
        if (!running_) return;
        // nodelay makes getch return ERR at once when no key waits, which ends the loop.
        for (int k; (k = getch()) != ERR;) {
            if (k == KEY_RESIZE) {
                clearok(curscr, TRUE);
                // Without a new generation refreshDisplay would skip the redraw.
                ++screen().generation;  // draw again at the new size
                continue;
            }
            // Room for two, as an extended key is queued as 0 and then its scan code.
            int codes[2];
            int n = mapTerminalKey(k, codes);
            for (int i = 0; i < n; ++i) pushKey(codes[i]);
        }
    }

    bool terminalSize(int& rows, int& columns) const override {
        return running_ && windowSize(rows, columns);
    }

    int inputFd() const override { return running_ && keys_ ? fileno(keys_) : -1; }

    void bell() override {
        if (running_) beep();
    }

    void restore() override {
        if (!running_) return;
        // Cleared first, so a later call from the destructor or exit handler returns at once.
        running_ = false;
        if (active == this) active = nullptr;
        if (cursorStyles_ && styleSet_) sendControl("\033[0 q");
        curs_set(1);
        endwin();
        // After endwin, so that curses no longer draws while the size changes.
        if (resized_) {
            resizeTo(origRows_, origCols_);
            resized_ = false;
        }
        std::fflush(stdout);
        releasePlatformWarnings();
    }

  private:
    void closeKeys() {
        // Only a stream opened by start() is closed; stdin is left open.
        if (ownKeys_ && keys_) std::fclose(keys_);
        keys_ = nullptr;
        ownKeys_ = false;
    }

    std::string terminalType_;
    std::FILE* keys_ = nullptr;
    bool ownKeys_ = false;  // the controlling terminal, opened for the keys
    chtype attributes(std::uint8_t colour) const {
        // Colour 0x1C has foreground 12 and blink. With 16 colours that is pair 13; with 8 it is
        // pair 5, red, plus bold for the brightness.
        int fg = colour & 15;
        chtype a = 0;
        if (has_colors()) {
            if (colours16_)
                a |= COLOR_PAIR(fg + 1);
            else
                a |= COLOR_PAIR((fg & 7) + 1) | (fg & 8 ? A_BOLD : 0);
        } else if (fg & 8) {
            a |= A_BOLD;
        }
        if (colour & 0x10) a |= A_BLINK;
        return a;
    }

    void showCursor(int shape) {
        // Called on each present, so an unchanged shape sends nothing.
        if (shape == shownShape_) return;
        shownShape_ = shape;
        if (shape == 0x2000) {
            curs_set(0);
            return;
        }
        bool block = shape == 7;
        // The normal cursor first: where the "very visible" sequence does not show
        // a hidden cursor (screen, tmux) or is missing, the cursor is at least seen.
        curs_set(1);
        if (block) curs_set(2);
        if (cursorStyles_) {
            sendControl(block ? "\033[2 q" : "\033[4 q");
            // Tells restore() that there is a style to reset.
            styleSet_ = true;
        }
    }

    // The xterm window-size request; the terminal may take a moment, or ignore it.
    void resizeTo(int rows, int cols) {
        // Without a known original size the change could not be undone.
        if (!haveOriginal_) return;
        char req[32];
        std::snprintf(req, sizeof req, "\033[8;%d;%dt", rows, cols);
        sendControl(req);
        // Looks up to 30 times, 10 ms apart, so a terminal that ignores the request costs about
        // 0.3 seconds.
        for (int i = 0; i < 30; ++i) {
            int r = 0, c = 0;
            if (windowSize(r, c) && r == rows && c == cols) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    SCREEN* term_ = nullptr;
    bool running_ = false;
    bool colours16_ = false;
    bool cursorStyles_ = false;
    bool unicode_ = false;  // the terminal takes UTF-8
    bool styleSet_ = false;
    bool haveOriginal_ = false;
    bool resized_ = false;
    int origRows_ = 0, origCols_ = 0;
    // No real row count or shape is -1, so the first present erases and sets the cursor.
    int drawnRows_ = -1;
    int shownShape_ = -1;
};

}  // namespace

std::unique_ptr<Renderer> makeTerminalRenderer(const std::string& terminalType) {
    if (!isatty(STDOUT_FILENO)) return nullptr;
    auto r = std::make_unique<NcursesRenderer>(terminalType);
    // Null makes selectRenderer fall back to the headless renderer.
    if (!r->start()) return nullptr;
    return r;
}
