// Audio samples through the software slicer into the EdgeRing, and the sums
// that turn a budget of timer ticks into a number of audio samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/audio_slicer.h"

class SlicerFeed {
  public:
    SlicerFeed(int sampleRate, int bitRate) : slicer_(sampleRate, bitRate) {}

    // Slices the samples and pushes every edge into the ring.
    void feed(const float* samples, std::size_t count);
    void feed(const std::int16_t* samples, std::size_t count);

    // Pumped sources: samples still to read so that the recorded time read
    // reaches `maxTicks` past what has been reported so far.
    std::size_t samplesFor(std::uint64_t maxTicks) const;
    // Ticks to report for this pass: the whole budget while the source goes
    // on, the rest of the recorded time once it has ended (then 0).
    std::uint64_t report(std::uint64_t maxTicks, bool ended);

    const AudioSlicer& slicer() const { return slicer_; }
    int sampleRate() const { return slicer_.sampleRate(); }

  private:
    void push();

    AudioSlicer slicer_;
    std::vector<EdgeSample> edges_;
    std::uint64_t ticksReported_ = 0;
};

// Little-endian signed 16-bit bytes to samples; an odd byte waits in `carry`
// for the next block. Returns the samples written to `out`.
std::size_t s16leToSamples(const unsigned char* bytes, std::size_t count, int& carry,
                           std::int16_t* out);
