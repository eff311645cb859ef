// Register model of an 8250/16450 UART on a serial line. The modem-status
// interrupt is delivered by a capture thread that waits on the line for
// modem-input changes and raises the UART's IRQ at the interrupt controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/serial_line.h"

class UartModel {
  public:
    UartModel(int comNumber, int irq, std::shared_ptr<SerialLine> line);
    ~UartModel();
    UartModel(const UartModel&) = delete;
    UartModel& operator=(const UartModel&) = delete;

    // Register access by offset 0..7 from the base address.
    std::uint8_t read(int offset);
    void write(int offset, std::uint8_t value);

    // The UART itself asks for the modem-status interrupt: IER bit 3 and OUT2.
    bool wantsModemInterrupt() const;
    int irq() const { return irq_; }
    int comNumber() const { return com_; }
    SerialLine& line() { return *line_; }
    LineFormat format() const;

    // Run or stop the capture thread (called when IER, MCR or the controller's
    // mask change). Stopping waits for the thread; a handler stopping its own
    // capture only asks it to end.
    void setCaptureRunning(bool run);
    bool captureRunning() const;

  private:
    void applyFormat();
    std::uint8_t modemStatusLocked();
    void captureLoop();
    void startCapture();
    void stopCapture();

    const int com_;
    const int irq_;
    std::shared_ptr<SerialLine> line_;

    mutable std::mutex mutex_;
    std::uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, dll_ = 12, dlm_ = 0, scratch_ = 0;
    std::uint8_t lastInputs_ = 0;
    LineFormat applied_{};
    bool formatApplied_ = false;
    bool lastDtr_ = false, lastRts_ = false, modemControlApplied_ = false;

    std::mutex captureMutex_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> captureStop_{false};
    std::atomic<bool> captureDone_{true};
    std::atomic<bool> captureGivenUp_{false};
};

// Raised by a capture thread: delivers the IRQ through the interrupt
// controller model to the installed vector; false when masked or in service.
bool raiseIrq(int irq);
