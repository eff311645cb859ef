#include "hw/com_port.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/pc_devices.h"
#include "platform/platform_messages.h"

namespace {

constexpr std::int32_t kBase[5] = {-1, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::int32_t kIrq[5] = {-1, 4, 3, 4, 3};

// A byte at 300 bit/s takes 37 ms, but the kernel buffers far more than any
// scanner command: a transmitter still busy after this long has stopped.
constexpr auto kSendWait = std::chrono::milliseconds(5);
// Refused bytes in a row before the line is given up on.
constexpr int kGiveUpAfter = 3;

enum Reg { kThr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };

}  // namespace

ComPort::ComPort(int number, double rate_, int wordLength, int parity, int stopBits, int dtr,
                 int rts) {
    if (number < 1 || number > 4) return;
    portNumber = static_cast<std::uint8_t>(number);
    baseAddress = kBase[number];
    irq = kIrq[number];
    savedHandler = getVector(irq + 8);
    savedIer = portIn(baseAddress + kIer);
    savedLcr = portIn(baseAddress + kLcr);
    savedMcr = portIn(baseAddress + kMcr);
    rate = rate_;
    programRate();
    std::uint8_t lcr = portIn(baseAddress + kLcr);
    lcr = (lcr & 0xFC) | (wordLength & 0xFF);
    portOut(baseAddress + kLcr, lcr);
    lcr = portIn(baseAddress + kLcr);
    lcr = (lcr & 0xE7) | (parity & 0xFF);
    portOut(baseAddress + kLcr, lcr);
    lcr = portIn(baseAddress + kLcr);
    lcr = (lcr & 0xFB) | (stopBits & 0xFF);
    portOut(baseAddress + kLcr, lcr);
    setDtr(dtr);
    setRts(rts);
    setInterruptEnable(0);
    setIrqGate(0);
}

ComPort::~ComPort() {
    setInterruptEnable(0);
    setIrqGate(0);
}

void ComPort::programRate() {
    // A rate of zero, a negative one or one beyond 115200 bit/s has no divisor;
    // the nearest one the UART can take is used instead of an undefined value.
    double d = rate > 0.0 ? 1843200.0 / (16.0 * rate) : 65535.0;
    unsigned divisor = d >= 65535.0 ? 65535u : static_cast<unsigned>(d);
    if (divisor == 0) divisor = 1;
    std::uint8_t lcr = portIn(baseAddress + kLcr);
    portOut(baseAddress + kLcr, lcr | 0x80);
    portOut(baseAddress + 0, divisor & 0xFF);
    portOut(baseAddress + 1, (divisor >> 8) & 0xFF);
    portOut(baseAddress + kLcr, lcr & 0x7F);
}

void ComPort::setRate(double r) {
    if (portNumber == 0) return;
    rate = r;
    programRate();
}

void ComPort::setDtr(int value) {
    if (portNumber == 0) return;
    std::uint8_t mcr = portIn(baseAddress + kMcr);
    portOut(baseAddress + kMcr, (mcr & 0xFE) | (value & 0xFF));
}

void ComPort::setRts(int value) {
    if (portNumber == 0) return;
    std::uint8_t mcr = portIn(baseAddress + kMcr);
    portOut(baseAddress + kMcr, (mcr & 0xFD) | (value & 0xFF));
}

void ComPort::setInterruptEnable(int value) {
    if (portNumber == 0) return;
    portOut(baseAddress + kIer, value & 0xFF);
}

void ComPort::setIrqGate(int value) {
    if (portNumber == 0) return;
    std::uint8_t mcr = portIn(baseAddress + kMcr);
    portOut(baseAddress + kMcr, (mcr & 0xF7) | (value & 0xFF));
    // Clear whatever condition is still pending so no stale interrupt follows.
    portIn(baseAddress + kLsr);
    portIn(baseAddress + kMsr);
    portIn(baseAddress + kThr);
    portIn(baseAddress + kIir);
    portIn(baseAddress + kIir);
    std::uint8_t mask = portIn(0x21);
    if (value == 8)
        mask &= ~(1u << irq);
    else
        mask |= 1u << irq;
    portOut(0x21, mask);
}

void ComPort::installHandler(void (*handler)()) {
    if (portNumber == 0) return;
    setVector(irq + 8, handler);
}

void ComPort::sendByte(std::uint8_t byte) {
    if (portNumber == 0) return;
    auto ready = [&] { return (portIn(baseAddress + kLsr) & 0x20) != 0; };
    if (!ready()) {
        if (lineGivenUp) {
            ++droppedBytes;
            return;
        }
        // Bounded: a scanner that stopped reading must not stall the main loop.
        auto deadline = std::chrono::steady_clock::now() + kSendWait;
        do {
            if (std::chrono::steady_clock::now() >= deadline) {
                ++droppedBytes;
                if (++refusedInARow_ >= kGiveUpAfter) {
                    lineGivenUp = true;
                    if (!givenUpReported_) {
                        givenUpReported_ = true;
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "COM%d: the line stopped taking bytes; bytes sent to it are "
                                      "dropped",
                                      portNumber);
                        platformWarning(text);
                        setSerialLineProblem(portNumber, text);
                    }
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        } while (!ready());
    }
    refusedInARow_ = 0;
    lineGivenUp = false;
    portOut(baseAddress + kThr, byte);
}
