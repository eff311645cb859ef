#include "decode/check_code.h"

#include <array>

#include "decode/frame_decoder.h"

namespace checkcode {

std::uint16_t syndrome(std::uint64_t word) {
    const auto value = static_cast<std::uint32_t>(word >> 12) & 0x0FFFFFFF;
    return static_cast<std::uint16_t>((FrameDecoder::checkBits(value) ^ word) & 0xFFF);
}

namespace {

// Syndrome to pattern for every pattern of one or two bits: 820 of the 4096
// syndromes. The code's distance makes each of them distinct.
const std::array<std::uint64_t, 4096>& table() {
    static const std::array<std::uint64_t, 4096> t = [] {
        std::array<std::uint64_t, 4096> a{};
        for (int i = 0; i < kWordBits; ++i) {
            const std::uint64_t one = 1ull << i;
            a[syndrome(one)] = one;
            for (int j = 0; j < i; ++j) a[syndrome(one | (1ull << j))] = one | (1ull << j);
        }
        return a;
    }();
    return t;
}

}  // namespace

std::uint64_t errorPattern(std::uint16_t s) {
    return s == 0 ? 0 : table()[s & 0xFFF];
}

}  // namespace checkcode
