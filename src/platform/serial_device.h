// Serial lines backed by the operating system: a terminal device driven through
// termios and the modem-control ioctls, or a plain file / FIFO that takes the
// bytes as written.
#pragma once

#include <pthread.h>
#include <termios.h>

#include <atomic>
#include <chrono>

#include "platform/serial_line.h"

class TtyLine : public SerialLine {
  public:
    // Takes ownership of an open, non-blocking terminal descriptor.
    TtyLine(int fd, std::string path);
    ~TtyLine() override;

    void configure(const LineFormat& f) override;
    void setModemControl(bool dtr, bool rts) override;
    std::uint8_t modemInputs() override;
    bool canWrite() override;
    bool write(std::uint8_t byte) override;
    Wait waitModemChange(std::uint64_t& eventTicks) override;
    void interruptWait() override;
    std::string name() const override { return path_; }

  private:
    // Lets the bytes already written leave at the rate they were written for.
    void drainOutput(const termios& current);

    int fd_;
    std::string path_;
    bool writtenSinceDrain_ = false;
    termios saved_{};
    bool haveSaved_ = false;
    std::atomic<bool> waiting_{false};
    pthread_t waiter_{};
};

class PlainFileLine : public SerialLine {
  public:
    PlainFileLine(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PlainFileLine() override;
    std::uint8_t modemInputs() override { return 0; }
    bool canWrite() override;
    bool write(std::uint8_t byte) override;
    Wait waitModemChange(std::uint64_t&) override { return Wait::Unsupported; }
    std::string name() const override { return path_; }

  private:
    int fd_;
    std::string path_;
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
