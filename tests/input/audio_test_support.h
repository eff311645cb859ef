// Shared by the audio input tests: a control channel to send, and decoding of
// what comes out of the slicer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decode/frame_decoder.h"
#include "hw/edge_capture.h"
#include "startup/settings.h"
#include "synth/edges.h"
#include "synth/frames.h"
#include "synth/scenario.h"

namespace audiotest {

// A couple of seconds of a busy control channel.
inline const char* const kScenario =
    "0    site 5 3 x3\n"
    "0.1  group 4 0x123 300 x3\n"
    "0.1  affiliation 300 0x123\n"
    "0.4  individual 7 1200 16000\n"
    "0.5  patch 0x7F0 0x124\n"
    "0.6  raw 0xABCDEF1\n"
    "0.7  raw 0x0000000\n"
    "0.8  raw 0xFFFFFFF\n"
    "0.9  groupupdate 4 0x123 x2\n"
    "1.5  idle\n";

inline std::vector<std::uint8_t> channelBits(int bitRate) {
    synth::Scenario s;
    std::string error;
    synth::parseScenario(kScenario, s, error);
    return synth::controlChannelBits(s, bitRate);
}

using Messages = std::vector<std::pair<std::uint32_t, bool>>;  // value, bad

inline void record(ControlMessage& m, void* context) {
    static_cast<Messages*>(context)->push_back({m.value, m.bad != 0});
}

inline Messages decode(const std::vector<EdgeSample>& edges, int bitRate) {
    slicerInvert = 0;
    FrameDecoder d(bitRate);
    Messages out;
    d.setSink(record, &out);
    for (EdgeSample e : edges) d.processSample(e);
    return out;
}

// What the edge synthesizer's twin of the same channel decodes to.
inline Messages edgeTwin(const std::vector<std::uint8_t>& bits, int bitRate, bool invert = false) {
    synth::EdgeOptions o;
    o.bitRate = bitRate;
    o.invert = invert;
    return decode(synth::bitsToEdges(bits, o), bitRate);
}

// The same messages, every one from the first sync on (the decoder hands on
// nothing from the bits before it).
inline ::testing::AssertionResult sameAfterStartUp(const Messages& got, const Messages& sent) {
    if (got.size() != sent.size())
        return ::testing::AssertionFailure()
               << got.size() << " messages instead of " << sent.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != sent[i])
            return ::testing::AssertionFailure()
                   << "message " << i << ": " << std::hex << got[i].first
                   << (got[i].second ? " B" : " G") << " instead of " << sent[i].first
                   << (sent[i].second ? " B" : " G");
    return ::testing::AssertionSuccess();
}

inline std::vector<EdgeSample> drainRing() {
    std::vector<EdgeSample> out;
    EdgeSample s;
    while (ringPop(s)) out.push_back(s);
    return out;
}

inline void resetRing() {
    ringWrite.store(0);
    ringRead = 0;
}

inline int goodCount(const Messages& m) {
    int n = 0;
    for (const auto& e : m) n += e.second ? 0 : 1;
    return n;
}

}  // namespace audiotest
