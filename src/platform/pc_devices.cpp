/*
 * Routes each port read or write by its number to the timer, to an interrupt controller kept as
 * mask and in-service bits, or to a UART created on first use. Interrupts go the other way:
 * raiseIrq tests those bits, marks the line in service and runs the handler from the vector table,
 * which has to send an EOI to port 0x20 before that line is delivered again. Port writes that can
 * change which UART wants interrupts end in updateCapture. One mutex guards the UART slots,
 * another the controller; code holding both takes the slot mutex first.
 */
#include "platform/pc_devices.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/interval_timer.h"
#include "platform/serial_line.h"
#include "platform/uart_model.h"

namespace {

constexpr std::uint16_t kComBase[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kComIrq[5] = {0, 4, 3, 4, 3};
// As the BIOS leaves it: timer, keyboard, cascade and floppy open; the serial
// and printer lines masked.
constexpr std::uint8_t kPowerOnMask = 0xB8;

struct PcDevices {
    std::mutex mutex;  // the UART slots
    std::array<std::unique_ptr<UartModel>, 5> uart;
    bool closed = false;  // after shutdown no line is opened again

    std::mutex picMutex;
    std::uint8_t picMask = kPowerOnMask;
    std::uint8_t picInService = 0;
    unsigned eoiCount = 0;

    IntervalTimer timer;
    std::array<std::atomic<InterruptHandler>, 256> vectors{};
    std::atomic<std::uint64_t> accesses{0};
};

// Never destroyed: capture threads may still be stopping while the program exits.
PcDevices& devices() {
    static PcDevices* d = [] {
        auto* p = new PcDevices;
        std::atexit(shutdownPcDevices);
        return p;
    }();
    return *d;
}

int comOfPort(std::uint16_t port, int& offset) {
    for (int c = 1; c <= 4; ++c)
        if (port >= kComBase[c] && port < kComBase[c] + 8) {
            offset = port - kComBase[c];
            return c;
        }
    return 0;
}

// The reference is used after the lock is gone; it holds until attachSerialLine or
// shutdownPcDevices takes the UART out of its slot.
UartModel& uartFor(int com) {
    PcDevices& d = devices();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.uart[com]) {
        // A port closed late in the exit (after the lines were shut) must not open
        // its device again.
        std::shared_ptr<SerialLine> line =
            d.closed ? std::make_shared<NullLine>("closed") : openSerialLine(com);
        d.uart[com] = std::make_unique<UartModel>(com, kComIrq[com], std::move(line));
    }
    return *d.uart[com];
}

// Which capture threads should run follows from the UARTs' IER and OUT2 and
// from the controller's mask.
void updateCapture() {
    PcDevices& d = devices();
    std::vector<std::pair<UartModel*, bool>> wanted;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        std::uint8_t mask;
        {
            std::lock_guard<std::mutex> pic(d.picMutex);
            mask = d.picMask;
        }
        for (int c = 1; c <= 4; ++c)
            if (d.uart[c]) {
                // The power-on mask 0xB8 has bit 4 set, so COM1 and COM3 stay idle whatever their
                // IER says; writing 0xA8 to port 0x21 opens IRQ 4 for both.
                bool run = d.uart[c]->wantsModemInterrupt() && !(mask & (1u << kComIrq[c]));
                wanted.emplace_back(d.uart[c].get(), run);
            }
    }
    // Outside the lock: stopping waits for a handler that itself reaches the ports.
    for (auto& [u, run] : wanted) u->setCaptureRunning(run);
}

void picWrite(std::uint16_t port, std::uint8_t value) {
    PcDevices& d = devices();
    if (port == 0x21) {
        {
            std::lock_guard<std::mutex> pic(d.picMutex);
            d.picMask = value;
        }
        updateCapture();
        return;
    }
    std::lock_guard<std::mutex> pic(d.picMutex);
    if (value == 0x20) {
        // Non-specific EOI: the highest-priority line in service is done.
        for (int i = 0; i < 8; ++i)
            if (d.picInService & (1u << i)) {
                // With 0x18 in service this clears IRQ 3 and leaves 0x10.
                d.picInService &= ~(1u << i);
                break;
            }
        ++d.eoiCount;
    } else if ((value & 0xF8) == 0x60) {
        // Specific EOI: the low three bits name the line, so 0x64 ends IRQ 4.
        d.picInService &= ~(1u << (value & 7));
        ++d.eoiCount;
    }
}

}  // namespace

// irq is 0 to 7. False means masked or still in service; nothing is queued here, so a refused
// interrupt is left to the caller. True is returned even when no handler is set.
bool raiseIrq(int irq) {
    PcDevices& d = devices();
    {
        std::lock_guard<std::mutex> pic(d.picMutex);
        std::uint8_t bit = 1u << irq;
        if ((d.picMask & bit) || (d.picInService & bit)) return false;
        d.picInService |= bit;
    }
    // The lock is released first: the handler's EOI goes through picWrite, which takes it. IRQ 4
    // uses vector 12.
    InterruptHandler h = d.vectors[irq + 8].load();
    if (h) {
        h();
    } else {
        std::lock_guard<std::mutex> pic(d.picMutex);
        // No handler will send the EOI, so the line is freed here; otherwise it would stay
        // blocked.
        d.picInService &= ~(1u << irq);
    }
    return true;
}

std::uint8_t portIn(std::uint16_t port) {
    PcDevices& d = devices();
    d.accesses.fetch_add(1, std::memory_order_relaxed);
    if (port == 0x40) return d.timer.readData();
    if (port == 0x21) {
        std::lock_guard<std::mutex> pic(d.picMutex);
        return d.picMask;
    }
    if (port == 0x20) {
        std::lock_guard<std::mutex> pic(d.picMutex);
        return d.picInService;
    }
    int offset = 0;
    if (int com = comOfPort(port, offset)) return uartFor(com).read(offset);
    return 0xFF;
}

void portOut(std::uint16_t port, std::uint8_t value) {
    PcDevices& d = devices();
    d.accesses.fetch_add(1, std::memory_order_relaxed);
    if (port == 0x43) return d.timer.writeControl(value);
    if (port == 0x40) return d.timer.writeData(value);
    if (port == 0x20 || port == 0x21) return picWrite(port, value);
    int offset = 0;
    if (int com = comOfPort(port, offset)) {
        uartFor(com).write(offset, value);
        // On a PC UART offset 1 is IER, 4 holds OUT2, and 3 holds the bit that decides whether
        // offset 1 means IER or the baud divisor.
        if (offset == 1 || offset == 3 || offset == 4) updateCapture();
    }
}

InterruptHandler getVector(int n) {
    if (n < 0 || n > 255) return nullptr;
    return devices().vectors[n].load();
}

void setVector(int n, InterruptHandler handler) {
    if (n < 0 || n > 255) return;
    devices().vectors[n].store(handler);
}

int lockRegion(const void*, std::size_t) {
    return 0;
}

void attachSerialLine(int comNumber, std::shared_ptr<SerialLine> line) {
    if (comNumber < 1 || comNumber > 4 || !line) return;
    PcDevices& d = devices();
    // The old UART is destroyed outside the lock, since stopping its thread can wait for a handler
    // that needs this mutex.
    std::unique_ptr<UartModel> old;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        old = std::move(d.uart[comNumber]);
    }
    old.reset();  // stops its capture thread
    auto fresh = std::make_unique<UartModel>(comNumber, kComIrq[comNumber], std::move(line));
    std::lock_guard<std::mutex> lock(d.mutex);
    d.uart[comNumber] = std::move(fresh);
}

void shutdownPcDevices() {
    PcDevices& d = devices();
    std::array<std::unique_ptr<UartModel>, 5> old;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        for (int c = 1; c <= 4; ++c) old[c] = std::move(d.uart[c]);
        // Set under the same lock that empties the slots, so a later access gets a NullLine and
        // not the device.
        d.closed = true;
    }
    for (auto& u : old) u.reset();
}

void resetPcDevices() {
    // Threads stop first, so none delivers an interrupt while the state below is cleared.
    shutdownPcDevices();
    PcDevices& d = devices();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.closed = false;
    }
    {
        std::lock_guard<std::mutex> pic(d.picMutex);
        d.picMask = kPowerOnMask;
        d.picInService = 0;
        d.eoiCount = 0;
    }
    d.timer.reset();
    for (auto& v : d.vectors) v.store(nullptr);
    d.accesses.store(0);
}

std::uint64_t portAccessCount() {
    return devices().accesses.load();
}

unsigned endOfInterruptCount() {
    PcDevices& d = devices();
    std::lock_guard<std::mutex> pic(d.picMutex);
    return d.eoiCount;
}

bool captureThreadRunning(int comNumber) {
    if (comNumber < 1 || comNumber > 4) return false;
    PcDevices& d = devices();
    std::lock_guard<std::mutex> lock(d.mutex);
    // A port not yet touched reports false and is not opened by asking.
    return d.uart[comNumber] && d.uart[comNumber]->captureRunning();
}
