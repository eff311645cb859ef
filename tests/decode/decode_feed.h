// Feeding bit streams to a FrameDecoder and recording what it hands on.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "decode/frame_decoder.h"
#include "synth/edges.h"

// Every message handed on, with the number of bits fed when it came.
struct MessageRecorder {
    struct Entry {
        std::uint32_t value;
        bool bad;
        std::uint16_t lcn;
        std::uint16_t group;
        long bit;
    };
    std::vector<Entry> messages;
    long bitsFed = 0;

    static void sink(ControlMessage& m, void* context) {
        auto* r = static_cast<MessageRecorder*>(context);
        r->messages.push_back({m.value, m.bad != 0, m.lcn, m.group, r->bitsFed});
    }
    void attach(FrameDecoder& d) { d.setSink(&MessageRecorder::sink, this); }
};

// One sample per bit, timed on the decoder's own bit clock, so each sample
// yields exactly one bit; `invert` flips the level as an inverted slicer would.
class BitFeeder {
  public:
    BitFeeder(FrameDecoder& d, int bitRate, MessageRecorder* recorder = nullptr,
              bool invert = false)
        : d_(d), bitRate_(bitRate), recorder_(recorder), invert_(invert) {}

    void feed(int bit) {
        time_ += d_.bitPeriod();
        const long count = std::lround(time_);
        const int level = synth::edgeLevel(bit, bitRate_, invert_);
        if (recorder_) ++recorder_->bitsFed;
        d_.processSample(static_cast<EdgeSample>((level << 15) | ((count - last_) & 0x7FFF)));
        last_ = count;
    }
    void feed(const std::vector<std::uint8_t>& bits) {
        for (std::uint8_t b : bits) feed(b);
    }

  private:
    FrameDecoder& d_;
    int bitRate_;
    MessageRecorder* recorder_;
    bool invert_;
    double time_ = 0;
    long last_ = 0;
};

// Edges as the synthesizer makes them, through the decoder.
inline void feedEdges(FrameDecoder& d, const std::vector<EdgeSample>& samples) {
    for (EdgeSample s : samples) d.processSample(s);
}
