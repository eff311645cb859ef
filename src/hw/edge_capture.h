// Slicer edge capture: every change of the slicer pin becomes one EdgeSample in
// the EdgeRing; the main loop drains the ring through the decoder.
#pragma once

#include <atomic>
#include <cstdint>

// Bit 15: pin level after the change; bits 14-0: timer ticks (1193182 Hz) since the
// previous accepted change, modulo 32768.
using EdgeSample = std::uint16_t;

constexpr int kRingSize = 8193;  // indices 0..8192

// Single producer (capture handler or a live source thread), single consumer (the
// main loop). The writer stores the sample, then publishes ringWrite with release;
// the reader loads ringWrite with acquire before it reads the slot.
extern EdgeSample edgeRing[kRingSize];
extern std::atomic<std::int32_t> ringWrite;
extern std::int32_t ringRead;

// Capture variables, shared with the handler.
extern std::uint16_t lastEdgeCount;
extern std::uint16_t lastEdgeStatus;
extern std::atomic<std::uint16_t> statusSeenHigh;
extern std::atomic<std::uint16_t> statusSeenLow;
// Passes of the main loop that left samples in the ring (counted by the main loop,
// shown on the status line and in the quality events).
extern std::uint32_t dataLost;

// Append one sample (producer side).
inline void ringPush(EdgeSample s) {
    std::int32_t w = ringWrite.load(std::memory_order_relaxed);
    edgeRing[w] = s;
    ringWrite.store(w == kRingSize - 1 ? 0 : w + 1, std::memory_order_release);
}

// Take the oldest unread sample (consumer side); false when the ring is empty.
inline bool ringPop(EdgeSample& s) {
    if (ringRead == ringWrite.load(std::memory_order_acquire)) return false;
    s = edgeRing[ringRead];
    ringRead = ringRead == kRingSize - 1 ? 0 : ringRead + 1;
    return true;
}

// Unread samples (consumer side).
inline int ringUnread() {
    int w = ringWrite.load(std::memory_order_acquire);
    return (w - ringRead + kRingSize) % kRingSize;
}

void programEdgeTimer();
void slicerEdgeHandler();
