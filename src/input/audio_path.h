// Where audio samples go once a source has them: the edge path (the software
// slicer into the EdgeRing, for the FrameDecoder) or the audio decoder. File
// sources hand their samples on in the main loop as they read them; live
// sources queue them from their own thread and the main loop hands them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "input/audio_slicer.h"

class AudioPath {
  public:
    explicit AudioPath(int sampleRate) : sampleRate_(sampleRate) {}
    virtual ~AudioPath() = default;

    virtual void take(const float* samples, std::size_t count) = 0;
    virtual void take(const std::int16_t* samples, std::size_t count) = 0;
    // Samples that may be taken now without loss.
    virtual std::size_t room() const { return std::numeric_limits<std::size_t>::max(); }

    int sampleRate() const { return sampleRate_; }

  private:
    int sampleRate_;
};

// The edge path: slices the audio and pushes every edge into the ring.
class EdgePath : public AudioPath {
  public:
    EdgePath(int sampleRate, int bitRate) : AudioPath(sampleRate), slicer_(sampleRate, bitRate) {}

    void take(const float* samples, std::size_t count) override;
    void take(const std::int16_t* samples, std::size_t count) override;
    // The slicer gives at most one edge per sample: the ring's free slots.
    std::size_t room() const override;

    const AudioSlicer& slicer() const { return slicer_; }

  private:
    void push();

    AudioSlicer slicer_;
    std::vector<EdgeSample> edges_;
};

// The path for audio at this rate: the audio decoder when the program has one
// (decode/audio_decoder.h), else the edge path.
std::unique_ptr<AudioPath> makeAudioPath(int sampleRate, int bitRate);

// File sources: how many samples to read so that the recorded time read reaches
// `maxTicks` past what has been reported so far, and what to report.
class ReplayTicks {
  public:
    explicit ReplayTicks(int sampleRate) : sampleRate_(sampleRate) {}

    // Never more than `room`; `cut` tells whether that was the limit.
    std::size_t samplesFor(std::uint64_t maxTicks, std::size_t room, bool& cut) const;
    void read(std::size_t samples) { samplesIn_ += samples; }
    // Ticks to report for this pass: the whole budget when all of it was read,
    // else the recorded time of the samples read (at the end, then 0).
    std::uint64_t report(std::uint64_t maxTicks, bool whole);

    int sampleRate() const { return sampleRate_; }

  private:
    int sampleRate_;
    std::uint64_t samplesIn_ = 0;
    std::uint64_t ticksReported_ = 0;
};

// Little-endian signed 16-bit bytes to samples; an odd byte waits in `carry`
// for the next block. Returns the samples written to `out`.
std::size_t s16leToSamples(const unsigned char* bytes, std::size_t count, int& carry,
                           std::int16_t* out);
