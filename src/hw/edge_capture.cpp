#include "hw/edge_capture.h"

#include "hw/com_port.h"
#include "platform/pc_devices.h"
#include "startup/settings.h"

EdgeSample edgeRing[kRingSize];
std::atomic<std::int32_t> ringWrite{0};
std::int32_t ringRead = 0;

std::uint16_t lastEdgeCount = 0;
std::uint16_t lastEdgeStatus = 0;
std::atomic<std::uint16_t> statusSeenHigh{0};
std::atomic<std::uint16_t> statusSeenLow{0};

void programEdgeTimer() {
    portOut(0x43, 0x34);  // channel 0, low then high byte, mode 2, binary
    portOut(0x40, 0);
    portOut(0x40, 0);  // reload 65536: the 18.2 Hz system tick is kept
}

void slicerEdgeHandler() {
    // The timer first: every other access delays the time stamp.
    portOut(0x43, 0x00);
    std::uint16_t count = portIn(0x40);
    count |= static_cast<std::uint16_t>(portIn(0x40) << 8);

    ComPort* port = slicerPort;
    if (port && port->portNumber != 0) {
        const std::int32_t base = port->baseAddress;
        std::uint16_t s = portIn(base + 6);
        statusSeenHigh.fetch_or(s, std::memory_order_relaxed);
        statusSeenLow.fetch_or(static_cast<std::uint16_t>(~s), std::memory_order_relaxed);
        std::uint8_t mask = slicerPinMask.load(std::memory_order_relaxed);
        if ((lastEdgeStatus & mask) != (s & mask)) {
            // The timer counts down, so the elapsed ticks are previous minus now.
            std::uint16_t d = static_cast<std::uint16_t>(lastEdgeCount - count);
            lastEdgeCount = count;
            d = static_cast<std::uint16_t>((d & 0x7FFF) | ((s & mask) ? 0x8000 : 0));
            ringPush(d);
            lastEdgeStatus = s;
        }
        portIn(base + 2);
        portIn(base + 5);
        if (portIn(base + 6) & 1) portIn(base + 0);
    }
    portOut(0x20, 0x20);
}
