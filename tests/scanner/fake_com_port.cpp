// Stand-in ComPort that keeps every byte and rate change in memory, so tests can
// see which bytes went out at which rate.
#include <string>
#include <vector>

#include "hw/com_port.h"
#include "scanner/port_sink.h"

namespace {
// Kept outside the port object because PortSink::close reads it after deleting the port. All ports
// share it.
std::vector<LineEvent> lineLog;
}

// A number outside 1 to 4 returns before portNumber is set; setRate and sendByte do nothing while
// it is 0. The starting rate is not logged as an event.
ComPort::ComPort(int number, double r, int, int, int, int, int) {
    if (number < 1 || number > 4) return;
    portNumber = static_cast<std::uint8_t>(number);
    rate = r;
}
ComPort::~ComPort() = default;
void ComPort::setRate(double r) {
    if (portNumber == 0) return;
    rate = r;
    lineLog.push_back({true, 0, r});
}
void ComPort::setDtr(int) {}
void ComPort::setRts(int) {}
void ComPort::setInterruptEnable(int) {}
void ComPort::setIrqGate(int) {}
void ComPort::installHandler(void (*)()) {}
void ComPort::sendByte(std::uint8_t byte) {
    if (portNumber == 0) return;
    lineLog.push_back({false, byte, rate});
}

PortSink::PortSink() = default;
PortSink::~PortSink() {
    close();
}

// The log is emptied here and not in close, so events() still works after closing and a second
// close returns the same bytes.
ComPort* PortSink::open() {
    close();
    lineLog.clear();
    port_ = new ComPort(1);
    return port_;
}

std::string PortSink::close() {
    delete port_;
    port_ = nullptr;
    std::string bytes;
    for (const LineEvent& e : lineLog)
        if (!e.isRate) bytes += static_cast<char>(e.byte);
    return bytes;
}

bool PortSink::recordsRates() {
    return true;
}
// Refers to the live log: the next open() empties what the caller sees.
const std::vector<LineEvent>& PortSink::events() const {
    return lineLog;
}
