// Serial lines backed by the operating system: a terminal device driven through
// termios and the modem-control ioctls, or a plain file / FIFO that takes the
// bytes as written.
#pragma once

#include <pthread.h>
#include <termios.h>

#include <atomic>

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
    int fd_;
    std::string path_;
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
// Speed, character size, parity and stop bits of a line format into termios.
void applyLineFormat(termios& t, const LineFormat& f);
