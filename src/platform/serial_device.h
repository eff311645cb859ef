// Serial lines backed by the operating system: a terminal device driven through
// termios and the modem-control ioctls, or a plain file / FIFO that takes the
// bytes as written.
#pragma once

#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/serial_line.h"

// A terminal line that can go away while in use (a USB adapter unplugged, a
// pseudo-terminal whose master closed): the loss is reported once, the device
// is let go, bytes are dropped at once, and the same path is tried again every
// serialReopenInterval(); when it opens, the last line settings are put back.
class TtyLine : public SerialLine {
  public:
    // Takes ownership of an open, non-blocking terminal descriptor; comNumber
    // (1 to 4, or 0) names the port in messages.
    TtyLine(int fd, std::string path, int comNumber = 0);
    ~TtyLine() override;

    void configure(const LineFormat& f) override;
    void setModemControl(bool dtr, bool rts) override;
    std::uint8_t modemInputs() override;
    bool canWrite() override;
    bool write(std::uint8_t byte) override;
    Wait waitModemChange(std::uint64_t& eventTicks) override;
    void interruptWait() override;
    std::string name() const override { return path_; }
    // The device went away and has not been opened again.
    bool lost() const { return lost_.load(std::memory_order_acquire); }

  private:
    // Lets the bytes already written leave at the rate they were written for.
    void drainOutput(const termios& current);
    // A failed call: an errno that means the device is gone marks the line lost.
    void failed(int err);
    void markLost(int err);
    // Opens the path again when the retry time has come; true when it is back.
    bool reopenIfDue();
    // The capture thread's wait while the line is lost.
    Wait waitForReopen();
    // Puts the descriptor into raw mode with the line settings known so far.
    void applySettings(int fd);
    std::string prefix() const;

    const int fd_;  // the number stays; the device behind it is swapped
    std::string path_;
    const int com_;
    bool writtenSinceDrain_ = false;
    termios saved_{};
    bool haveSaved_ = false;
    std::atomic<bool> waiting_{false};
    pthread_t waiter_{};

    std::atomic<bool> lost_{false};
    std::mutex stateMutex_;  // the fields below, and the swap of the device
    std::condition_variable wake_;
    bool wakeAsked_ = false;
    std::chrono::steady_clock::time_point nextTry_{};
    LineFormat format_{};
    bool haveFormat_ = false;
    bool dtr_ = false, rts_ = false, haveModemControl_ = false;
    std::string problemBefore_;
};

// How often a lost terminal line is tried again (5 s; shorter in tests).
std::chrono::milliseconds serialReopenInterval();
void setSerialReopenInterval(std::chrono::milliseconds interval);
// errno values of a call on a terminal that mean the device itself is gone.
bool deviceGoneError(int err);

// A COM port that is a plain file, a FIFO or a device such as /dev/full: bytes are
// written as they come. A failing write (a full disk) is reported once, on the
// response line and standard error, and again when writing works once more.
class PlainFileLine : public SerialLine {
  public:
    PlainFileLine(int fd, std::string path, int com = 0)
        : fd_(fd), path_(std::move(path)), com_(com) {}
    ~PlainFileLine() override;
    std::uint8_t modemInputs() override { return 0; }
    bool canWrite() override;
    bool write(std::uint8_t byte) override;
    Wait waitModemChange(std::uint64_t&) override { return Wait::Unsupported; }
    std::string name() const override { return path_; }

  private:
    int fd_;
    std::string path_;
    int com_;
    bool failing_ = false;
};

// The termios speed nearest to a bit rate.
speed_t nearestSpeed(int baud);
// The bit rate of a termios speed (9600 for one not known).
int speedBaud(speed_t speed);
// How long bytes still queued for the line may take to go out: `queued` bytes in
// the kernel plus a full 16-byte UART FIFO, at `baud`, doubled for slack, with
// 20 ms for the driver, and never more than two seconds.
std::chrono::microseconds drainLimit(int queued, int baud, int bitsPerChar);
// Speed, character size, parity and stop bits of a line format into termios.
void applyLineFormat(termios& t, const LineFormat& f);
