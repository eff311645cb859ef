/*
 * Runs samples through the slicer into the ring and keeps the tick account for pumped sources. A
 * pass goes samplesFor(), feed(), report(), in that order, because the next samplesFor() builds on
 * ticksReported_.
 */
#include "input/slicer_feed.h"

#include "hw/edge_capture.h"

void SlicerFeed::push() {
    for (EdgeSample e : edges_) ringPush(e);
    edges_.clear();
}

void SlicerFeed::feed(const float* samples, std::size_t count) {
    slicer_.process(samples, count, edges_);
    push();
}

void SlicerFeed::feed(const std::int16_t* samples, std::size_t count) {
    slicer_.process(samples, count, edges_);
    push();
}

std::size_t SlicerFeed::samplesFor(std::uint64_t maxTicks) const {
    // 128-bit products: a long recording at a high rate overflows 64 bits.
    using Wide = unsigned __int128;
    const Wide target = static_cast<Wide>(ticksReported_) + maxTicks;
    // Worked out from totals, so rounding down does not add up over passes. At 48000 Hz, with half
    // a second reported and a budget of half a second, 48000 samples are due; if 24100 are in,
    // 23900 remain.
    const Wide due = target * static_cast<unsigned>(slicer_.sampleRate()) /
                     static_cast<Wide>(AudioSlicer::kTimerHz);
    const Wide done = slicer_.samplesIn();
    return due > done ? static_cast<std::size_t>(due - done) : 0;
}

std::uint64_t SlicerFeed::report(std::uint64_t maxTicks, bool ended) {
    if (!ended) {
        ticksReported_ += maxTicks;
        return maxTicks;
    }
    const std::uint64_t all = slicer_.ticksIn();
    // With 1000 ticks in and 900 reported this gives 100, and 0 on the next call.
    const std::uint64_t rest = all > ticksReported_ ? all - ticksReported_ : 0;
    ticksReported_ += rest;
    return rest;
}

std::size_t s16leToSamples(const unsigned char* bytes, std::size_t count, int& carry,
                           std::int16_t* out) {
    std::size_t n = 0, i = 0;
    // A negative carry means no byte waits. A waiting 0x34 followed by 0x12 gives 0x1234.
    if (carry >= 0 && count > 0) {
        out[n++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(carry | (bytes[0] << 8)));
        carry = -1;
        i = 1;
    }
    for (; i + 1 < count; i += 2)
        out[n++] =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (i < count) carry = bytes[i];
    return n;
}
