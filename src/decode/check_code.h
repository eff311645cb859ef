// The check code of a control message: 28 message bits and 12 check bits, a
// shortened BCH code (generator 0x1539) whose words differ in at least five
// places, so up to two wrong bits can be put right. A 40-bit word holds the
// first received bit in bit 39, the check bits in bits 11-0.
#pragma once

#include <cstdint>

namespace checkcode {

constexpr int kWordBits = 40;

// 0 for a codeword; else the check bits computed from the message bits XOR
// the check bits received.
std::uint16_t syndrome(std::uint64_t word);

// The one pattern of one or two bits with this syndrome, or 0 when there is
// none (three or more bits are wrong, or the syndrome is 0).
std::uint64_t errorPattern(std::uint16_t syndrome);

}  // namespace checkcode
