// What stands behind a UART model: a Linux serial device, a plain file or FIFO,
// nothing (bytes dropped), or a simulated line in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Modem inputs in the bit positions of the UART's modem-status register.
namespace msr {
constexpr std::uint8_t kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80;
}

struct LineFormat {
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N';  // N, O, E, M (mark), S (space)
    int stopBits = 1;
    bool operator==(const LineFormat&) const = default;
};

class SerialLine {
  public:
    enum class Wait { Changed, Stopped, Unsupported, Failed };

    virtual ~SerialLine() = default;

    virtual void configure(const LineFormat&) {}
    virtual void setModemControl(bool dtr, bool rts) {
        (void)dtr;
        (void)rts;
    }
    // CTS, DSR, RI and DCD levels in modem-status bit positions.
    virtual std::uint8_t modemInputs() = 0;
    // True when a byte written now would be taken without waiting.
    virtual bool canWrite() = 0;
    // False when the byte was not taken (dropped).
    virtual bool write(std::uint8_t byte) = 0;
    // Blocks until a modem input changes; eventTicks receives the timer time of
    // the change. Stopped after interruptWait.
    virtual Wait waitModemChange(std::uint64_t& eventTicks) = 0;
    virtual void interruptWait() {}
    // Device path or a short description, for messages.
    virtual std::string name() const = 0;
    // False for a stand-in of a device that could not be used.
    virtual bool present() const { return true; }
    // Bytes that were written to the line but not taken.
    std::uint64_t dropped = 0;
};

// A line that takes every byte and drops it: an absent or unusable device.
class NullLine : public SerialLine {
  public:
    explicit NullLine(std::string name) : name_(std::move(name)) {}
    std::uint8_t modemInputs() override { return 0; }
    bool canWrite() override { return true; }
    bool write(std::uint8_t) override {
        ++dropped;
        return false;
    }
    Wait waitModemChange(std::uint64_t&) override { return Wait::Failed; }
    std::string name() const override { return name_; }
    bool present() const override { return false; }

  private:
    std::string name_;
};

// The device named for COM1..COM4 (TRACKCOM1..4); empty for the default.
void nameSerialDevice(int comNumber, const std::string& path);
// Device of COM1..COM4: the one named, else /dev/ttyS0..3.
std::string serialDevicePath(int comNumber);

// Opens the line of a COM port. Never fails: a device that cannot be used gives
// a NullLine, and the reason is given as a platform warning and kept as the
// port's line problem.
std::shared_ptr<SerialLine> openSerialLine(int comNumber);
