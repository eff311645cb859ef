// Where the scanner tests read back what went down the serial line: the real
// ComPort on a COM device that is a plain file (TRACKCOM1), or on a line that
// also notes the rate each byte went out at.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hw/com_port.h"
#include "platform/pc_devices.h"
#include "platform/serial_line.h"
#include "support/test_support.h"

enum class LineKind { PlainFile, Recorded };
inline void PrintTo(LineKind k, std::ostream* os) {
    *os << (k == LineKind::PlainFile ? "plain file" : "recorded line");
}

struct SentByte {
    int byte;
    int baud;  // the line's rate when the byte was written
};

// Takes every byte at the rate the UART's divisor last gave.
class RecordingLine : public SerialLine {
  public:
    void configure(const LineFormat& f) override { baud = f.baud; }
    std::uint8_t modemInputs() override { return 0; }
    bool canWrite() override { return true; }
    bool write(std::uint8_t byte) override {
        sent.push_back({byte, baud});
        return true;
    }
    Wait waitModemChange(std::uint64_t&) override { return Wait::Unsupported; }
    std::string name() const override { return "recording"; }

    int baud = 0;
    std::vector<SentByte> sent;
};

class PortSink {
  public:
    explicit PortSink(LineKind kind = LineKind::PlainFile) : kind_(kind) {}
    ~PortSink() { close(); }
    PortSink(const PortSink&) = delete;
    PortSink& operator=(const PortSink&) = delete;

    // A fresh port on a new, empty line behind COM1 (number 0: no port at all).
    ComPort* open(int number = 1) {
        close();
        resetPcDevices();
        if (kind_ == LineKind::PlainFile) {
            dir_ = makeTempDir();
            path_ = dir_ + "/com1";
            nameSerialDevice(1, path_.c_str());
        } else {
            line_ = std::make_shared<RecordingLine>();
            attachSerialLine(1, line_);
        }
        port_ = new ComPort(number);
        return port_;
    }

    // Closes the port and its line and returns every byte the line received.
    std::string close() {
        if (port_ == nullptr) return bytes_;
        delete port_;
        port_ = nullptr;
        resetPcDevices();  // closes the device, so the file holds everything
        bytes_.clear();
        if (kind_ == LineKind::PlainFile) {
            std::ifstream in(path_, std::ios::binary);
            bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(path_.c_str());
            std::remove(dir_.c_str());
            nameSerialDevice(1, "");
        } else {
            for (const SentByte& b : line_->sent) bytes_ += static_cast<char>(b.byte);
        }
        return bytes_;
    }

    LineKind kind() const { return kind_; }
    // The recorded line (LineKind::Recorded only).
    const RecordingLine& line() const { return *line_; }

  private:
    LineKind kind_;
    ComPort* port_ = nullptr;
    std::shared_ptr<RecordingLine> line_;
    std::string path_, dir_, bytes_;
};
