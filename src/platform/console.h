// Console and PC-speaker services the rest of the program calls. Rows and
// columns are 1-based; the screen is 80 columns wide.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen.h"

struct TextPosition {
    int row;
    int column;
};

int setTextRows(int rows);       // rows obtained, 0 on failure
void setCursorShape(int shape);  // 0x2000 hidden, 7 block, 0x0707 underline
void setTextWrap(bool on);
void setTextPosition(int row, int column);  // clipped to the screen
TextPosition getTextPosition();
void setTextColor(int colour);  // bits 0-3 foreground, bit 4 blink
void outText(const char* text);
void outTextN(const char* text, int n);
// Through the system console at the cursor: the colours already on the screen stay;
// \r and \n move the cursor.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void consolePutChar(int c);
bool keyHit();
int readKey();  // an extended key comes as 0 followed by its scan code
void speakerOn(int hz);
void speakerOff();

// Speaker state, kept for tests and the status of the tone.
struct SpeakerState {
    bool on = false;
    int hz = 0;
    unsigned starts = 0;
};
const SpeakerState& speakerState();

// PC scan codes of the extended keys that readKey delivers after a 0.
namespace scan {
constexpr int kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr int kInsert = 0x52, kDelete = 0x53, kHome = 0x47, kEnd = 0x4F;
}  // namespace scan

// Keys from elsewhere than the terminal (key scripts, tests) join the same queue;
// an extended key is pushed as two codes, 0 then the scan code.
void pushKey(int code);
void clearKeys();

// What shows the screen model and delivers keys: ncurses on a terminal, or none.
class Renderer {
  public:
    virtual ~Renderer() = default;
    // Ask for this many rows; return the rows the display really has (0 on failure).
    virtual int requestRows(int rows) = 0;
    // Show the screen model (called at most every few milliseconds by the main loop).
    virtual void present(const Screen& s) = 0;
    // Collect waiting keys into the queue with pushKey; never blocks.
    virtual void pollKeys() = 0;
    // File descriptor to wait on for keys, or -1.
    virtual int inputFd() const { return -1; }
    // The size of the terminal shown on, when there is one.
    virtual bool terminalSize(int& rows, int& columns) const {
        (void)rows;
        (void)columns;
        return false;
    }
    virtual void bell() {}
    // Give the terminal back as it was before start.
    virtual void restore() {}
};

// Headless renderer: any row count is granted, nothing is shown.
class NullRenderer : public Renderer {
  public:
    int requestRows(int rows) override { return rows; }
    void present(const Screen&) override {}
    void pollKeys() override {}
};

void setRenderer(std::unique_ptr<Renderer> r);
Renderer& renderer();
// Present the screen now if it changed since the last present.
void refreshDisplay();
