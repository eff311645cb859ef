// A serial line for tests: modem inputs that change at given timer times, bytes
// kept as written, a line format and modem outputs that can be inspected.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/serial_line.h"

class SimulatedLine : public SerialLine {
  public:
    explicit SimulatedLine(std::string name = "simulated") : name_(std::move(name)) {}

    // Modem inputs (msr::kCts etc.) from now on, with no change event.
    void setInputs(std::uint8_t inputs);
    // A change of the inputs at a timer tick time; changes are delivered to the
    // waiting capture thread in the order given, each stamped with its time.
    void scheduleInputs(std::uint64_t atTicks, std::uint8_t inputs);
    // Waits until every scheduled change has been taken by the capture thread
    // and its handler has returned; false on timeout.
    bool waitDelivered(int timeoutMs);

    void setAcceptsBytes(bool accepts);
    // As a USB adapter whose driver cannot wait for modem-line changes.
    void setWaitSupported(bool supported);

    std::vector<std::uint8_t> written() const;
    LineFormat format() const;
    int configureCount() const;
    bool dtr() const;
    bool rts() const;

    void configure(const LineFormat& f) override;
    void setModemControl(bool dtr, bool rts) override;
    std::uint8_t modemInputs() override;
    bool canWrite() override;
    bool write(std::uint8_t byte) override;
    Wait waitModemChange(std::uint64_t& eventTicks) override;
    void interruptWait() override;
    std::string name() const override { return name_; }

  private:
    struct Change {
        std::uint64_t ticks;
        std::uint8_t inputs;
    };

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Change> pending_;
    int inFlight_ = 0;  // taken by the capture thread, handler not yet done
    bool interrupted_ = false;
    bool waitSupported_ = true;
    bool accepts_ = true;
    std::uint8_t inputs_ = 0;
    std::vector<std::uint8_t> written_;
    LineFormat format_;
    int configureCount_ = 0;
    bool dtr_ = false, rts_ = false;
};
