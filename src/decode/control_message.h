#pragma once

#include <cstdint>

// One 28-bit control message: first received bit in bit 27.
struct ControlMessage {
    std::uint32_t value = 0;
    std::uint16_t lcn = 0;    // bits 19-15
    std::uint16_t group = 0;  // bits 10-0
    std::uint32_t bad = 0;    // 1 when a check bit differs
};

// Builds the message fields from a 28-bit value.
inline ControlMessage makeControlMessage(std::uint32_t value, bool bad) {
    ControlMessage m;
    m.value = value & 0x0FFFFFFF;
    m.lcn = static_cast<std::uint16_t>((m.value >> 15) & 0x1F);
    m.group = static_cast<std::uint16_t>(m.value & 0x7FF);
    m.bad = bad ? 1 : 0;
    return m;
}

void dispatchMessage(ControlMessage& m);
