// Bits to slicer edges, as the capture would have timed them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "hw/edge_capture.h"
#include "platform/timer_rate.h"

namespace synth {

constexpr double kTimerHz = kTimerTicksPerSecond;

struct EdgeOptions {
    int bitRate = 9600;
    bool invert = false;     // inverted polarity
    double jitterTicks = 0;  // standard deviation of every edge's time, in timer ticks
    double ppm = 0;          // bit-rate error: positive sends faster
    std::uint64_t seed = 1;  // of the jitter
};

// The level the sample ending a run of data bit `bit` carries.
int edgeLevel(int bit, int bitRate, bool invert);

// One sample per run of equal bits, the last run closed by a final change.
std::vector<EdgeSample> bitsToEdges(const std::vector<std::uint8_t>& bits,
                                    const EdgeOptions& options);

// Little-endian 16-bit words, no header. False if the write failed.
bool writeEdges(std::FILE* out, const std::vector<EdgeSample>& samples);

}  // namespace synth
