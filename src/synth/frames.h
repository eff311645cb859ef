// Frames of the outbound control channel: 48 bits of sync, then each of two
// messages as three copies of its 40-bit codeword, the middle copy inverted.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/scenario.h"

namespace synth {

constexpr int kFrameBits = 288;
// The sync in order of sending, bit 47 first.
constexpr std::uint64_t kFrameSync = 0x555557125555ull;

struct FramePair {
    std::uint32_t first;
    std::uint32_t second;
};

// Frames back to back from time 0: every frame takes the next two messages due
// (an event is due once its time has come at the frame's start), idle
// messages where none is due; the channel runs until every event is sent and
// the idle time has passed, then two idle frames more, whose syncs let the
// last messages out of a decoder.
std::vector<FramePair> scheduleFrames(const Scenario& scenario, int bitRate);

// 288 bits (0 or 1) of one frame appended.
void appendFrame(std::vector<std::uint8_t>& bits, const FramePair& frame);
std::vector<std::uint8_t> frameBits(const std::vector<FramePair>& frames);
// The whole transmitted bit sequence of a scenario at the bit rate.
std::vector<std::uint8_t> controlChannelBits(const Scenario& scenario, int bitRate);

}  // namespace synth
